#pragma once
// Serves a filter to the host as a clip: fetches the frames its layout names,
// prepares the destination and runs the filter's plane loop.

#include <utility>

#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/frame_loop.h"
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
        adaptModesToLayout(static_cast<F&>(*this));
    }

    PVideoFrame OM_CC GetFrame(int n, IScriptEnvironment* env) override
    {
        Frames host{{child, clip1, clip2}, env, vi};
        return renderFrame(static_cast<F&>(*this), host, n);
    }

    int OM_CC GetVersion() override { return AVISYNTH_INTERFACE_VERSION; }
    void OM_CC SetCacheHints(int, int) override {}

private:
    // The 2.5 host's frames; its errors are exceptions that pass through.
    struct Frames {
        PClip clips[3];
        IScriptEnvironment* env;
        const VideoInfo& vi;

        PVideoFrame fetch(int clip, int n) { return clips[clip]->GetFrame(n, env); }
        // The 2.5 interface's frames have no properties to carry.
        PVideoFrame newFrame(const PVideoFrame*) { return env->NewVideoFrame(vi, 16); }
        void makeWritable(PVideoFrame& f) { env->MakeWritable(&f); }
        static FramePlanes writePlanes(const PVideoFrame& f) { return detail::writePlanes(f); }
        static SourceFramePlanes readPlanes(const PVideoFrame& f) { return detail::readPlanes(f); }
    };

    PClip clip1;
    PClip clip2;
};

} // namespace om
