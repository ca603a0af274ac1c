/*
 * Turns the C interface's values into the framework's types: script values become arguments, clips
 * and frames become owning handles, and frame handles become plane pointers with their pitches.
 * Host calls go through the table `host`, so it has to be filled before any of them runs. A
 * non-empty handle owns one count, which assignment and destruction give back and a move passes
 * on.
 */
#include "plugin/c/c_values.h"

#include <cstring>

#include "framework/clip_check.h"
#include "plugin/c/host_functions.h"

namespace om::cbinding {

// videoInfoOf copies raw bytes, so with unequal sizes it would read past the source or lose its
// tail. The field order has to match too, which this test can't see.
static_assert(sizeof(OmCVideoInfo) == sizeof(VideoInfo), "the same 48 bytes in both interfaces");

const char* savedText(OmCEnvironment* env, const std::string& message)
{
    const char* saved = host.save_string(env, message.c_str(), static_cast<int>(message.size()));
    // Without a copy in the host the text would die with this call; a fixed one lives on.
    return saved ? saved : "Ombrel: out of memory while reporting an error";
}

OmCValue errorValue(OmCEnvironment* env, const std::string& message)
{
    OmCValue v{};
    v.type = 'e';
    v.d.string = savedText(env, message);
    return v;
}

VideoInfo videoInfoOf(const OmCVideoInfo& vi)
{
    VideoInfo out;
    std::memcpy(static_cast<void*>(&out), &vi, sizeof out);
    return out;
}

OmCValue elementOf(const OmCValue& args, int k)
{
    // A lone value counts as an array of one: k = 0 gives the value itself, k = 1 gives void, just
    // as k = 3 does for an array of three.
    if (args.type != 'a') {
        if (k == 0) return args;
    } else if (k >= 0 && k < args.array_size) {
        return args.d.array[k];
    }
    OmCValue none{};
    none.type = 'v';
    return none;
}

// A value of another type, such as the void that elementOf gives past the end, leaves the handle
// empty without a host call.
ClipHandle::ClipHandle(OmCValue clipValue, OmCEnvironment* env)
    : clip_(clipValue.type == 'c' ? host.take_clip(clipValue, env) : nullptr)
{
}

ClipHandle& ClipHandle::operator=(ClipHandle&& o) noexcept
{
    // Without this test, self-assignment would release the clip and then keep the pointer whose
    // count is gone.
    if (this != &o) {
        if (clip_) host.release_clip(clip_);
        clip_ = std::exchange(o.clip_, nullptr);
    }
    return *this;
}

ClipHandle::~ClipHandle()
{
    if (clip_) host.release_clip(clip_);
}

VideoInfo ClipHandle::info() const
{
    return videoInfoOf(*host.get_video_info(clip_));
}

FrameHandle& FrameHandle::operator=(FrameHandle&& o) noexcept
{
    if (this != &o) {
        if (frame_) host.release_video_frame(frame_);
        frame_ = std::exchange(o.frame_, nullptr);
    }
    return *this;
}

FrameHandle::~FrameHandle()
{
    if (frame_) host.release_video_frame(frame_);
}

Argument argumentOf(const OmCValue& v, const ClipHandle* clip)
{
    switch (v.type) {
    case 'v': return {};
    case 'i': return Argument::ofInt(v.d.integer);
    case 'b': return Argument::ofBool(v.d.boolean != 0);
    case 's': return Argument::ofString(v.d.string);
    // Script floats are 32-bit in the 2.5 interface: a double is narrowed the same way,
    // so both bindings compute with the same number.
    case 'f': return Argument::ofFloat(v.d.floating_pt);
#if defined(_WIN64) || defined(__x86_64__) || defined(__aarch64__) || defined(__LP64__)
    case 'd': return Argument::ofFloat(static_cast<float>(v.d.double_pt));
    // Keeps the low 32 bits: 4294967297 (2^32 + 1) arrives as 1.
    case 'l': return Argument::ofInt(static_cast<std::int32_t>(v.d.longlong));
#else
    // On these targets the value holds a pointer to the 64-bit number, not the number itself.
    case 'd': return Argument::ofFloat(static_cast<float>(*v.d.double_pt_ptr));
    case 'l': return Argument::ofInt(static_cast<std::int32_t>(*v.d.longlong_ptr));
#endif
    case 'c': {
        // createFilterC passes null from the fourth argument on, and an empty handle for a clip
        // the filter doesn't use; both still give a clip argument, with an empty description.
        if (!clip || !*clip) return Argument::ofClip({});
        return Argument::ofClip(clipInfoOf(clip->info()));
    }
    default: return {ArgumentKind::Other, 0, 0.0f, false, nullptr, {}};
    }
}

PlaneIds planeIdsOf(const VideoInfo& vi)
{
    // The two zero ids are fillers: the loops over planes stop at count.
    if (vi.IsY()) return {{OMC_PLANE_Y, 0, 0}, 1};
    if (vi.IsPlanarRGB()) return {{OMC_PLANE_G, OMC_PLANE_B, OMC_PLANE_R}, 3};
    return {};
}

FramePlanes writePlanesOf(const FrameHandle& f, const PlaneIds& planes)
{
    FramePlanes out;
    if (!f.get()) return out;
    // The first plane first: the host tests writability there only.
    for (int p = 0; p < planes.count; ++p)
        out.planes[p] = {host.get_write_ptr_p(f.get(), planes.ids[p]), host.get_pitch_p(f.get(), planes.ids[p])};
    return out;
}

SourceFramePlanes readPlanesOf(const FrameHandle& f, const PlaneIds& planes)
{
    SourceFramePlanes out;
    if (!f.get()) return out;
    for (int p = 0; p < planes.count; ++p)
        out.planes[p] = {host.get_read_ptr_p(f.get(), planes.ids[p]), host.get_pitch_p(f.get(), planes.ids[p])};
    return out;
}

} // namespace om::cbinding
