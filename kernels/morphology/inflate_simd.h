#pragma once
// Faster implementations of the plain inflate and deflate kernels: the same bytes for
// every rectangle, chosen once from what the processor runs. There is no optimised
// variant of these filters; their one kernel variant gets the best implementation.

#include "filters/morphology/morphology.h"

namespace om::kernels {

struct AverageImplementation {
    MorphologyKernel inflate;
    MorphologyKernel deflate;
};

#if defined(__x86_64__) || defined(_M_X64)
namespace avx2 {
extern const AverageImplementation average;
}
#endif

// AVX2 when the processor has it, otherwise the portable kernels; decided once.
const AverageImplementation& averageBest();

} // namespace om::kernels
