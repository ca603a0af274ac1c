#pragma once
// Script arguments bound against a filter's signature.

#include <string_view>
#include <vector>

#include "framework/arguments.h"
#include "framework/param_value.h"
#include "framework/signature.h"

class AVSValue;
class IScriptEnvironment;

namespace om {

struct Parameters {
    std::vector<Parameter> ownParameters; // positional clips included, in signature order
    ParamValue modeY, modeU, modeV;
    ParamValue offX, offY, w, h;
    ParamValue cpuFlags; // an Int holding the instance's CpuFlags
    // "clipscale": the sample-valued parameters the script gives are in the clip's own
    // scale (0..maximum), not the 8-bit one.
    bool clipScale = false;
    ClipInfo firstClip;

    // The bound value of the own parameter named exactly so, or Undefined.
    ParamValue get(std::string_view name) const;
};

// Element k of a host argument array (undefined past its end).
const AVSValue& argumentAt(const AVSValue& args, int k);

// hostCpuFlags: the host's processor flags (HOST_CPU_*), asked of it only when a
// processor parameter is true.
template <class HostCpuFlags>
Parameters bindArguments(const Arguments& args, const Signature& signature, HostCpuFlags hostCpuFlags);
Parameters bindArguments(const Arguments& args, const Signature& signature, int (*hostCpuFlags)(void*), void* host);

// One parameter: its default (not supplied) when the argument is undefined,
// otherwise the argument converted by the parameter's type.
Parameter bindParameter(const Parameter& parameter, const Argument& argument);

// The same over the 2.5 interface's values.
Argument argumentOf(const AVSValue& value);
Parameters bindArguments(const AVSValue& args, const Signature& signature, IScriptEnvironment* env);
Parameter bindParameter(const Parameter& parameter, const AVSValue& argument);

template <class HostCpuFlags>
Parameters bindArguments(const Arguments& args, const Signature& signature, HostCpuFlags hostCpuFlags)
{
    return bindArguments(args, signature, [](void* f) { return (*static_cast<HostCpuFlags*>(f))(); }, &hostCpuFlags);
}

} // namespace om
