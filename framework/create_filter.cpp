/*
 * Raises the clip check's text as a host error and evens out reference counts for hosts that
 * release clip arguments once too often. createFilter calls checkClips before it builds the clip
 * and compensateClipArguments after.
 */
#include "framework/create_filter.h"

#include <cstdlib>

#include "framework/clip_check.h"

namespace om {

namespace {

[[noreturn]] void fail(IScriptEnvironment* env, const std::string& message)
{
    // Passing the message through "%s" keeps a percent sign in it from being read as a format.
    env->ThrowError("%s", message.c_str());
    std::abort(); // a host's ThrowError does not return; calls through a vtable lose that fact
}

} // namespace

void checkClips(const char* name, const PClip& first, const PClip& second, bool needsSecond, const PClip& third,
                bool needsThird, IScriptEnvironment* env)
{
    auto info = [](const PClip& c) { return c ? &c->GetVideoInfo() : nullptr; };
    const std::string problem = clipProblem(name, AcceptedFormats::Yv12, info(first), info(second), needsSecond, info(third), needsThird);
    if (!problem.empty()) fail(env, problem);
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
    // The returned pointer is dropped on purpose: the added count is left for the host's extra
    // release.
    for (int i = 0; i < args.ArraySize(); ++i)
        if (args[i].IsClip()) static_cast<void>(args[i].AsClip().GetPointerWithAddRef());
}

} // namespace om
