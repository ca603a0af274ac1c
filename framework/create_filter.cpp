#include "framework/create_filter.h"

namespace om {

namespace {

std::string describe(const VideoInfo& vi)
{
    std::string s = std::to_string(vi.width) + "x" + std::to_string(vi.height);
    s += vi.IsYV12() ? " 8-bit 4:2:0" : " in another format";
    return s;
}

} // namespace

void checkClips(const char* name, const PClip& first, const PClip& second, bool needsSecond, const PClip& third,
                bool needsThird, IScriptEnvironment* env)
{
    if (!first) env->ThrowError("%s: the first argument must be a clip", name);
    const VideoInfo& vi = first->GetVideoInfo();
    if (!vi.IsYV12())
        env->ThrowError("%s: the clip must be 8-bit planar 4:2:0 (YV12); convert it first, for example with "
                        "ffmpeg -pix_fmt yuv420p",
                        name);
    if (vi.width <= 0 || vi.height <= 0 || vi.width % 2 != 0 || vi.height % 2 != 0)
        env->ThrowError("%s: the clip is %dx%d; width and height must be even and positive for 4:2:0", name,
                        vi.width, vi.height);
    const PClip others[2] = {second, third};
    const bool needed[2] = {needsSecond, needsThird};
    static constexpr const char* ordinals[2] = {"second", "third"};
    for (int i = 0; i < 2; ++i) {
        if (!needed[i]) continue;
        if (!others[i]) env->ThrowError("%s: the %s argument must be a clip", name, ordinals[i]);
        const VideoInfo& o = others[i]->GetVideoInfo();
        if (!o.IsSameFormat(vi))
            env->ThrowError("%s: the %s clip is %s but the first is %s; all clips must have the same size and "
                            "format",
                            name, ordinals[i], describe(o).c_str(), describe(vi).c_str());
    }
}

} // namespace om
