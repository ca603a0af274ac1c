#pragma once
// Script arguments bound against a filter's signature.

#include <string_view>
#include <vector>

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
    ClipInfo firstClip;

    // The bound value of the own parameter named exactly so, or Undefined.
    ParamValue get(std::string_view name) const;
};

// Element k of a host argument array (undefined past its end).
const AVSValue& argumentAt(const AVSValue& args, int k);

Parameters bindArguments(const AVSValue& args, const Signature& signature, IScriptEnvironment* env);

// One parameter: its default (not supplied) when the argument is undefined,
// otherwise the argument converted by the parameter's type.
Parameter bindParameter(const Parameter& parameter, const AVSValue& argument);

} // namespace om
