#include "framework/clip_check.h"

namespace om {

namespace {

std::string describe(const VideoInfo& vi)
{
    std::string s = std::to_string(vi.width) + "x" + std::to_string(vi.height);
    s += vi.IsYV12() ? " 8-bit 4:2:0" : " in another format";
    return s;
}

// YV12 and I420 differ only in where the chroma planes lie, which the frame's own
// offsets say; a filter may read one and write the other.
bool sameFormat(const VideoInfo& a, const VideoInfo& b)
{
    return a.width == b.width && a.height == b.height && a.IsYV12() == b.IsYV12() &&
           (a.IsYV12() || a.pixel_type == b.pixel_type);
}

} // namespace

ClipInfo clipInfoOf(const VideoInfo& vi)
{
    // Only 8-bit formats reach the filters yet (clipProblem refuses the others).
    return {vi.width, vi.height, vi.num_frames, SampleType::U8};
}

std::string clipProblem(const char* name, const VideoInfo* first, const VideoInfo* second, bool needsSecond,
                        const VideoInfo* third, bool needsThird)
{
    const std::string function = name;
    if (!first) return function + ": the first argument must be a clip";
    const VideoInfo& vi = *first;
    if (!vi.IsYV12())
        return function + ": the clip must be 8-bit planar 4:2:0 (YV12); convert it first, for example with "
                          "ffmpeg -pix_fmt yuv420p";
    if (vi.width <= 0 || vi.height <= 0 || vi.width % 2 != 0 || vi.height % 2 != 0)
        return function + ": the clip is " + std::to_string(vi.width) + "x" + std::to_string(vi.height) +
               "; width and height must be even and positive for 4:2:0";
    const VideoInfo* others[2] = {second, third};
    const bool needed[2] = {needsSecond, needsThird};
    static constexpr const char* ordinals[2] = {"second", "third"};
    for (int i = 0; i < 2; ++i) {
        if (!needed[i]) continue;
        if (!others[i]) return function + ": the " + ordinals[i] + " argument must be a clip";
        const VideoInfo& o = *others[i];
        if (!sameFormat(o, vi))
            return function + ": the " + ordinals[i] + " clip is " + describe(o) + " but the first is " +
                   describe(vi) + "; all clips must have the same size and format";
    }
    return "";
}

} // namespace om
