#pragma once
// Faster implementations of the plain om_lut and om_lutxy kernels: the same bytes for
// every rectangle and table, chosen once from what the processor runs. There is no
// optimised variant of these filters; their one kernel variant gets the best
// implementation.

#include "filters/lut/lut.h"
#include "filters/lut/lutxy.h"

namespace om::kernels {

struct LutImplementation {
    LutKernel lut;
    LutxyKernel lutxy;
};

#if defined(__x86_64__) || defined(_M_X64)
namespace avx2 {
extern const LutImplementation lut;
}
#endif

// AVX2 when the processor has it, otherwise the portable kernels; decided once.
const LutImplementation& lutBest();

} // namespace om::kernels
