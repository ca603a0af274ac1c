#pragma once
// Optimised motion kernel for widths that are multiples of 8, one implementation per
// instruction set; the dispatch picks the best the processor runs. It applies the
// optimised threshold rule and sums the differences with the byte-difference-sum
// instruction.

#include "filters/temporal/motion.h"

namespace om::kernels {

struct MotionImplementation {
    MotionKernel motion;
};

namespace sse2 {
extern const MotionImplementation motion;
}
namespace avx2 {
extern const MotionImplementation motion;
}

// SSE2 or AVX2, decided once.
const MotionImplementation& motionBest();

} // namespace om::kernels
