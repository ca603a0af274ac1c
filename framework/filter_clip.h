#pragma once
// Serves a filter to the host as a clip: fetches the frames its layout names,
// prepares the destination and runs the filter's plane loop.

#include <utility>

#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "host/clip.h"
#include "host/environment.h"

namespace om {

namespace detail {

inline FramePlanes writePlanes(const PVideoFrame& f)
{
    FramePlanes out;
    if (!f) return out;
    static constexpr int ids[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
    for (int p = 0; p < 3; ++p) out.planes[p] = {f->GetWritePtr(ids[p]), f->GetPitch(ids[p])};
    return out;
}

inline SourceFramePlanes readPlanes(const PVideoFrame& f)
{
    SourceFramePlanes out;
    if (!f) return out;
    static constexpr int ids[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
    for (int p = 0; p < 3; ++p) out.planes[p] = {f->GetReadPtr(ids[p]), f->GetPitch(ids[p])};
    return out;
}

} // namespace detail

// F derives from Filter and provides `static constexpr FrameLayout layout`.
template <class F>
class FilterClip : public F, public GenericVideoFilter {
public:
    FilterClip(const PClip& first, PClip second, PClip third, const F& filter, IScriptEnvironment* env)
        : F(filter), GenericVideoFilter(first), clip1(std::move(second)), clip2(std::move(third))
    {
        if (!this->errorText().empty()) env->ThrowError("%s", this->errorText().c_str());
        if (F::layout.inPlace()) this->rewriteModesForInPlace();
        this->leaveModesWithoutSource(F::layout.hasSource(1), F::layout.hasSource(2));
    }

    PVideoFrame OM_CC GetFrame(int n, IScriptEnvironment* env) override
    {
        const PClip clips[3] = {child, clip1, clip2};
        PVideoFrame frames[4];
        FramePlanes destination;
        // The sources first, the frame written last: a chain of filters then holds its
        // new frames one at a time, not one per filter while the sources are fetched.
        for (const int s : {1, 2, 3, 0}) {
            const FrameSlot& slot = F::layout.slots[s];
            switch (slot.role) {
            case SlotRole::Source:
                frames[s] = clips[slot.clipIndex]->GetFrame(n + slot.frameOffset, env);
                break;
            case SlotRole::NewFrame:
                frames[s] = env->NewVideoFrame(vi, 16);
                destination = detail::writePlanes(frames[s]);
                // Hosts hand out frames holding whatever was there before.
                this->clearUnwritten(destination);
                break;
            case SlotRole::InPlace:
                frames[s] = clips[slot.clipIndex]->GetFrame(n + slot.frameOffset, env);
                env->MakeWritable(&frames[s]);
                destination = detail::writePlanes(frames[s]);
                break;
            case SlotRole::Empty: break;
            }
        }
        this->processPlanes(destination, detail::readPlanes(frames[1]), detail::readPlanes(frames[2]),
                            detail::readPlanes(frames[3]));
        return frames[0];
    }

    int OM_CC GetVersion() override { return AVISYNTH_INTERFACE_VERSION; }
    void OM_CC SetCacheHints(int, int) override {}

private:
    PClip clip1;
    PClip clip2;
};

} // namespace om
