#pragma once
// A filter's declared parameters and the host parameter string made from them.

#include <string>
#include <vector>

#include "framework/param_value.h"

namespace om {

// Positional clips first, then the filter's own named parameters, then the fourteen
// common parameters, always last.
using Signature = std::vector<Parameter>;

inline constexpr int commonParameterCount = 14;

// "Y", "U", "V", "offX", "offY", "w", "h", "mmx", "isse", "sse2", "sse3", "d3now",
// "d3now2", "clipscale" with their defaults; a filter may choose other plane-mode
// defaults. "clipscale" comes last so that every earlier position keeps its place.
void appendCommonParameters(Signature& signature, PlaneMode y = {PlaneModeCode::Process, 255},
                            PlaneMode u = {PlaneModeCode::Leave, 255}, PlaneMode v = {PlaneModeCode::Leave, 255});

// "c[threshold]i[upper]b..." for the host. A parameter whose type has no letter is
// left out and reported to the debug log.
std::string hostParamString(const Signature& signature);

// A positional clip parameter (no name, no default).
Parameter positionalClip();

} // namespace om
