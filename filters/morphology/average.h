#pragma once
// om_inflate and om_deflate, one filter over the side: each sample rises (falls) to
// the average of its brighter (darker) neighbours, rounded down, by at most the
// threshold; a sample with no such neighbour keeps its value.

#include "filters/morphology/morphology.h"

namespace om {

template <class Side>
class NeighbourAverage : public Morphology {
public:
    static constexpr const char* scriptName = Side::scriptName;
    static constexpr FrameLayout layout = layouts::newFrameOneClip;
    // 256 is clamped to 255 like any other value: both defaults leave the movement free.
    static auto declaredParameters() { return thresholdParameters(256, 255); }
    static Signature signature() { return declaredSignature<NeighbourAverage>(); }

    explicit NeighbourAverage(const Parameters& parameters) : Morphology(parameters)
    {
        fillDeclared(*this, parameters);
        kernels_ = pickPerPlane(kernels::averageTable, Side::rule);
    }
};

struct Brighter {
    static constexpr const char* scriptName = "om_inflate";
    static constexpr auto rule = &kernels::AverageImplementation::inflate;
};

struct Darker {
    static constexpr const char* scriptName = "om_deflate";
    static constexpr auto rule = &kernels::AverageImplementation::deflate;
};

using Inflate = NeighbourAverage<Brighter>;
using Deflate = NeighbourAverage<Darker>;

} // namespace om
