#pragma once
// om_motion: a motion mask from each frame and its predecessor, in place; a frame
// whose luma region differs too much from the previous one is a scene change and its
// processed planes are filled with a constant instead.

#include <cstdint>

#include "framework/declared_parameters.h"
#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"
#include "kernels/temporal/motion.h"

namespace om {

class Motion : public Filter {
public:
    static constexpr const char* scriptName = "om_motion";
    static constexpr FrameLayout layout = layouts::inPlacePreviousFrame;
    static auto declaredParameters()
    {
        return std::tuple{levelParameter("thY1", 10, &Motion::thY1),
                          levelParameter("thY2", 10, &Motion::thY2),
                          levelParameter("thC1", 10, &Motion::thC1),
                          levelParameter("thC2", 10, &Motion::thC2),
                          valueParameter("thT", 10, &Motion::thT),
                          valueParameter("sc_value", 0, &Motion::sc_value)};
    }
    static Signature signature() { return declaredSignature<Motion>(); }

    explicit Motion(const Parameters& parameters);
    // The kernel chosen for each plane (benchmarks time it alone).
    const PlaneKernels<MotionKernel>& planeKernels() const { return kernels_; }

    // Hides Filter::processPlanes (the clip adapter calls this one) so that every
    // frame starts undecided: without a processed luma plane each chroma plane then
    // decides from its own sum, never from an earlier frame's decision.
    void processPlanes(const FramePlanes& dst, const SourceFramePlanes& src1, const SourceFramePlanes& src2,
                       const SourceFramePlanes& src3);

protected:
    void processY(const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                  const SourcePlane& src3) override;
    void processU(const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                  const SourcePlane& src3) override;
    void processV(const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                  const SourcePlane& src3) override;

private:
    void processChroma(int plane, const Plane& dst, const SourcePlane& prev);

    PlaneKernels<MotionKernel> kernels_{};

    std::int32_t thY1 = 10;
    std::int32_t thY2 = 10;
    std::int32_t thC1 = 10;
    std::int32_t thC2 = 10;
    std::int32_t thT = 10;
    std::int32_t sc_value = 0;
};

} // namespace om
