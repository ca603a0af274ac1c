#pragma once
// om_motion: a motion mask from each frame and its predecessor, in place; a frame
// whose luma region differs too much from the previous one is a scene change and its
// processed planes are filled with a constant instead.

#include <cstdint>

#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"

namespace om {

// The decision handed to the motion kernel for a plane.
enum SceneDecision : std::int32_t {
    Measure = 0,  // decide from this plane's own difference sum (any value below 2)
    NoChange = 2, // make the mask (any value other than the three)
    Change = 3,   // fill the plane
};

// Returns 1 when it filled the region (scene change), 0 when it wrote the mask.
using MotionKernel = std::uint8_t (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev,
                                      std::int32_t prevPitch, std::int32_t t1, std::int32_t t2, std::int32_t thT,
                                      std::int32_t decision, std::int32_t scValue, std::int32_t width,
                                      std::int32_t height);

// Plain threshold rule, any width.
std::uint8_t motionPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                         std::int32_t t1, std::int32_t t2, std::int32_t thT, std::int32_t decision,
                         std::int32_t scValue, std::int32_t width, std::int32_t height);
// The optimised kernels' threshold rule in plain code, any width: it takes their
// place in builds that have none (other processors than x86-64), so that the variant
// a plane gets, and its bytes, depend on the processor and the flags only.
std::uint8_t motionOptimisedRule(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev,
                                 std::int32_t prevPitch, std::int32_t t1, std::int32_t t2, std::int32_t thT,
                                 std::int32_t decision, std::int32_t scValue, std::int32_t width,
                                 std::int32_t height);

// The exact scene-change test: the sum of absolute differences over width x height
// samples exceeds thT x width x height. Both sides are 64-bit, exact for any region
// that fits in memory.
bool isSceneChange(std::uint64_t differenceSum, std::int32_t thT, std::int32_t width, std::int32_t height);

class Motion : public Filter {
public:
    static constexpr const char* scriptName = "om_motion";
    static constexpr FrameLayout layout = layouts::inPlacePreviousFrame;
    static Signature signature();

    explicit Motion(const Parameters& parameters);

    // Hides Filter::processPlanes (the clip adapter calls this one) so that every
    // frame starts undecided: without a processed luma plane each chroma plane then
    // decides from its own sum, never from an earlier frame's decision.
    void processPlanes(const FramePlanes& dst, const SourceFramePlanes& src1, const SourceFramePlanes& src2,
                       const SourceFramePlanes& src3);

protected:
    void processY(Kernel kernel, const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                  const SourcePlane& src3) override;
    void processU(Kernel kernel, const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                  const SourcePlane& src3) override;
    void processV(Kernel kernel, const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                  const SourcePlane& src3) override;

private:
    void processChroma(Kernel kernel, const Plane& dst, const SourcePlane& prev);

    std::int32_t thY1 = 10;
    std::int32_t thY2 = 10;
    std::int32_t thC1 = 10;
    std::int32_t thC2 = 10;
    std::int32_t thT = 10;
    std::int32_t sc_value = 0;
};

} // namespace om
