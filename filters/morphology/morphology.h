#pragma once
// The base of the four neighbourhood filters (expand, inpand, inflate, deflate): the
// two thresholds and the per-plane call of the kernel.

#include <cstdint>
#include <optional>
#include <string_view>

#include "framework/declared_parameters.h"
#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"
#include "kernels/morphology/morphology.h"

namespace om {

// "square", "horizontal", "vertical" or "both", compared whole and case-sensitively.
std::optional<Neighbourhood> neighbourhoodNamed(std::string_view mode);

class Morphology : public PlaneFilter<Morphology> {
public:
    using PlaneFilter::PlaneFilter;

    std::int32_t thresholdY() const { return thY; }
    std::int32_t thresholdC() const { return thC; }
    // The kernel chosen for each plane (benchmarks time it alone).
    const PlaneKernels<MorphologyKernel>& planeKernels() const { return kernels_; }

protected:
    // "thY" and "thC" with these defaults: distances, scaled to the clip like values.
    static auto thresholdParameters(std::int32_t defaultThY, std::int32_t defaultThC)
    {
        return std::tuple{valueParameter("thY", defaultThY, &Morphology::thY),
                          valueParameter("thC", defaultThC, &Morphology::thC)};
    }

    // Expand and inpand: `rules` (ExtremumImplementation::expand or ::inpand) of the
    // neighbourhood `mode` names, or sets `unknownModeMessage` and picks none.
    using ExtremumRules = kernels::Entry<MorphologyKernel> (kernels::ExtremumImplementation::*)[4];
    void pickExtremumKernels(std::string_view mode, ExtremumRules rules, const char* unknownModeMessage);

    PlaneKernels<MorphologyKernel> kernels_{};

private:
    friend PlaneFilter<Morphology>;
    void processPlane(int plane, const Plane& dst, const SourcePlane& src1, const SourcePlane&, const SourcePlane&,
                      std::int32_t width, std::int32_t height);

    std::int32_t thY = 255;
    std::int32_t thC = 255;
};

} // namespace om
