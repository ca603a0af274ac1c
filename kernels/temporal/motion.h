#pragma once
// The kernels of om_motion: the plain one for any width, and an optimised one for widths
// that are multiples of 8, one implementation per instruction set. The optimised one
// applies the optimised threshold rule and sums the differences with the
// byte-difference-sum instruction.

#include <cstdint>

#include "kernels/instruction_sets.h"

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

// The exact scene-change test: the sum of absolute differences over width x height
// samples exceeds thT x width x height. Both sides are 64-bit, exact for any region
// that fits in memory.
bool isSceneChange(std::uint64_t differenceSum, std::int32_t thT, std::int32_t width, std::int32_t height);

namespace kernels {

// The vector implementations have the paired rule only, for widths that are
// multiples of 8; the plain one has both, for any width.
struct MotionImplementation {
    Entry<MotionKernel> plainRule;
    Entry<MotionKernel> pairedRule; // the optimised threshold rule (map_thresholds.h)
};

namespace plain {
extern const MotionImplementation motion;
}
namespace sse2 {
extern const MotionImplementation motion;
}
namespace avx2 {
extern const MotionImplementation motion;
}

inline constexpr Table<MotionImplementation> motionTable{
    {{&plain::motion, OMBREL_ON_X86(&sse2::motion), OMBREL_ON_X86(&avx2::motion)}}};

} // namespace kernels
} // namespace om
