#pragma once
// The creation function a filter registers with the host: bind the arguments, build
// the filter, and hand the host a clip that serves it.

#include <string>

#include "framework/filter_clip.h"
#include "framework/parameters.h"
#include "host/environment.h"

namespace om {

// Refuses clips the filters cannot process: not 8-bit planar 4:2:0, odd sizes, or a
// second or third clip whose format differs from the first's. Raises the host error
// naming the function.
void checkClips(const char* functionName, const PClip& first, const PClip& second, bool needsSecond,
                const PClip& third, bool needsThird, IScriptEnvironment* env);

// F provides: `static constexpr const char* scriptName`, `static Signature signature()`,
// `static constexpr FrameLayout layout`, and a constructor from Parameters.
template <class F>
AVSValue createFilter(AVSValue args, void* /*userData*/, IScriptEnvironment* env)
{
    const PClip third = F::layout.usesClip(2) ? argumentAt(args, 2).AsClip() : PClip();
    const PClip second = F::layout.usesClip(1) ? argumentAt(args, 1).AsClip() : PClip();
    const Signature signature = F::signature();
    const Parameters parameters = bindArguments(args, signature, env);
    const F filter(parameters);
    const PClip first = argumentAt(args, 0).AsClip();
    checkClips(F::scriptName, first, second, F::layout.usesClip(1), third, F::layout.usesClip(2), env);
    return AVSValue(PClip(new FilterClip<F>(first, second, third, filter, env)));
}

} // namespace om
