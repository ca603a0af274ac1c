#pragma once
// om_expand and om_inpand, one filter over the operation: grey-level dilation or
// erosion over a 3x3 neighbourhood ("mode": square, horizontal, vertical or both).
// Each sample becomes the largest (smallest) value of its neighbourhood, but at most
// the threshold above (below) its own value.

#include "filters/morphology/morphology.h"

namespace om {

template <class Operation>
class Extremum : public Morphology {
public:
    static constexpr const char* scriptName = Operation::scriptName;
    static constexpr const char* unknownModeMessage = Operation::unknownModeMessage;
    static constexpr FrameLayout layout = layouts::newFrameOneClip;
    static auto declaredParameters()
    {
        return std::tuple_cat(thresholdParameters(255, 255),
                              std::tuple{textParameter("mode", "square", &Extremum::modeText)});
    }
    static Signature signature() { return declaredSignature<Extremum>(); }

    explicit Extremum(const Parameters& parameters) : Morphology(parameters)
    {
        fillDeclared(*this, parameters);
        pickExtremumKernels(modeText, Operation::rules, unknownModeMessage);
    }

private:
    std::string modeText;
};

struct Dilation {
    static constexpr const char* scriptName = "om_expand";
    static constexpr const char* unknownModeMessage = "om_expand : error, unknown mode";
    static constexpr auto rules = &kernels::ExtremumImplementation::expand;
};

struct Erosion {
    static constexpr const char* scriptName = "om_inpand";
    static constexpr const char* unknownModeMessage = "om_inpand : error, unknown mode";
    static constexpr auto rules = &kernels::ExtremumImplementation::inpand;
};

using Expand = Extremum<Dilation>;
using Inpand = Extremum<Erosion>;

} // namespace om
