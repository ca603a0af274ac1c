#pragma once
// The creation function a filter registers with the host: bind the arguments, build
// the filter, and hand the host a clip that serves it.

#include <string>

#include "framework/filter_clip.h"
#include "framework/parameters.h"
#include "host/environment.h"

namespace om {

// Refuses clips the 2.5 interface's frames cannot carry (anything but 8-bit planar
// 4:2:0), odd sizes, or a second or third clip whose format differs from the first's. Raises the host error
// naming the function.
void checkClips(const char* functionName, const PClip& first, const PClip& second, bool needsSecond,
                const PClip& third, bool needsThird, IScriptEnvironment* env);

// Whether env belongs to a host that releases each clip argument once more after a
// creation function returns than the arguments it counted (see docs/host-interface.md).
// Such a host asks 2.5-era plugins to give away one count per argument; on the
// Microsoft ABI the extra release matches the callee-destroyed argument copy, so the
// answer there is always no.
bool hostOverReleasesClipArguments(IScriptEnvironment* env);

// One count per clip argument, given away to such a host.
void compensateClipArguments(const AVSValue& args);

// F provides: `static constexpr const char* scriptName`, `static Signature signature()`,
// `static constexpr FrameLayout layout`, and a constructor from Parameters.
template <class F>
AVSValue OM_CDECL createFilter(AVSValue args, void* /*userData*/, IScriptEnvironment* env)
{
    const PClip third = F::layout.usesClip(2) ? argumentAt(args, 2).AsClip() : PClip();
    const PClip second = F::layout.usesClip(1) ? argumentAt(args, 1).AsClip() : PClip();
    const Signature signature = F::signature();
    const Parameters parameters = bindArguments(args, signature, env);
    const F filter(parameters);
    const PClip first = argumentAt(args, 0).AsClip();
    checkClips(F::scriptName, first, second, F::layout.usesClip(1), third, F::layout.usesClip(2), env);
    AVSValue clip(PClip(new FilterClip<F>(first, second, third, filter, env)));
    // Only once nothing can fail: the host releases arguments after a successful call only.
    if (hostOverReleasesClipArguments(env)) compensateClipArguments(args);
    return clip;
}

} // namespace om
