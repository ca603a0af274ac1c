#include "framework/create_filter.h"

#include <cstdlib>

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

[[noreturn]] void fail(IScriptEnvironment* env, const std::string& message)
{
    env->ThrowError("%s", message.c_str());
    std::abort(); // a host's ThrowError does not return; calls through a vtable lose that fact
}

} // namespace

void checkClips(const char* name, const PClip& first, const PClip& second, bool needsSecond, const PClip& third,
                bool needsThird, IScriptEnvironment* env)
{
    const std::string function = name;
    if (!first) fail(env, function + ": the first argument must be a clip");
    const VideoInfo& vi = first->GetVideoInfo();
    if (!vi.IsYV12())
        fail(env, function + ": the clip must be 8-bit planar 4:2:0 (YV12); convert it first, for example with "
                             "ffmpeg -pix_fmt yuv420p");
    if (vi.width <= 0 || vi.height <= 0 || vi.width % 2 != 0 || vi.height % 2 != 0)
        fail(env, function + ": the clip is " + std::to_string(vi.width) + "x" + std::to_string(vi.height) +
                      "; width and height must be even and positive for 4:2:0");
    const PClip others[2] = {second, third};
    const bool needed[2] = {needsSecond, needsThird};
    static constexpr const char* ordinals[2] = {"second", "third"};
    for (int i = 0; i < 2; ++i) {
        if (!needed[i]) continue;
        if (!others[i]) fail(env, function + ": the " + ordinals[i] + " argument must be a clip");
        const VideoInfo& o = others[i]->GetVideoInfo();
        if (!sameFormat(o, vi))
            fail(env, function + ": the " + ordinals[i] + " clip is " + describe(o) + " but the first is " +
                          describe(vi) + "; all clips must have the same size and format");
    }
}

bool hostOverReleasesClipArguments(IScriptEnvironment* env)
{
#if defined(_MSC_VER)
    (void)env;
    return false;
#else
    return env->ManageCache(HOST_CACHE_KEY_IS_25_VIEW, nullptr) == reinterpret_cast<void*>(1);
#endif
}

void compensateClipArguments(const AVSValue& args)
{
    for (int i = 0; i < args.ArraySize(); ++i)
        if (args[i].IsClip()) static_cast<void>(args[i].AsClip().GetPointerWithAddRef());
}

} // namespace om
