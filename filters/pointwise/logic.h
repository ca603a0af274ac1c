#pragma once
// om_logic: combines two clips sample by sample with a bitwise or min/max operation,
// in place in the first clip's frame.

#include <string>

#include "framework/declared_parameters.h"
#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"
#include "kernels/pointwise/logic.h"

namespace om {

class Logic : public PlaneFilter<Logic> {
public:
    static constexpr const char* scriptName = "om_logic";
    static constexpr FrameLayout layout = layouts::inPlaceTwoClips;
    static auto declaredParameters() { return std::tuple{textParameter("mode", "and", &Logic::modeText)}; }
    static Signature signature() { return declaredSignature<Logic>(); }

    explicit Logic(const Parameters& parameters);
    // The kernel chosen for each plane (benchmarks time it alone).
    const PlaneKernels<LogicKernel>& planeKernels() const { return kernels_; }

    static constexpr const char* unknownModeMessage =
        "logic : unknown mode. Available modes are 'and', 'or', 'xor', 'andn', 'min' and 'max'";

private:
    friend PlaneFilter<Logic>;
    void processPlane(int plane, const Plane& dst, const SourcePlane& src1, const SourcePlane&, const SourcePlane&,
                      std::int32_t width, std::int32_t height);

    PlaneKernels<LogicKernel> kernels_{};

    std::string modeText;
};

} // namespace om
