#pragma once
// om_hysteresis: keeps, at 255, every 8-connected area of the permissive mask (second
// clip) that holds a seed of the strict mask (first clip); everything else becomes 0.

#include <cstdint>
#include <vector>

#include "framework/declared_parameters.h"
#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"
#include "kernels/edge/hysteresis.h"

namespace om {

class Hysteresis : public PlaneFilter<Hysteresis> {
public:
    static constexpr const char* scriptName = "om_hysteresis";
    static constexpr FrameLayout layout = layouts::newFrameTwoClips;
    static auto declaredParameters() { return std::tuple{}; }
    static Signature signature() { return declaredSignature<Hysteresis>(); }

    explicit Hysteresis(const Parameters& parameters);

private:
    friend PlaneFilter<Hysteresis>;
    void processPlane(int plane, const Plane& dst, const SourcePlane& strict, const SourcePlane& permissive,
                      const SourcePlane&, std::int32_t width, std::int32_t height);

    PlaneKernels<HysteresisKernel> kernels_{};
};

} // namespace om
