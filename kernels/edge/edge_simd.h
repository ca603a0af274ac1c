#pragma once
// Optimised edge kernels for widths that are multiples of 8, one implementation per
// instruction set; the dispatch picks the best the processor runs. They compute the
// plain kernels' magnitudes and apply the optimised threshold rule.

#include "filters/edge/edge.h"

namespace om::kernels {

struct EdgeImplementation {
    EdgeKernel sobel;
    EdgeKernel roberts;
    EdgeKernel laplace;
    // For `normalize` 1, 2, 4, ..., 64; 16-bit lanes when every sum fits them, else 32-bit.
    EdgeKernel custom;
    // The plain custom kernel (any width, any `normalize`, the plain threshold rule).
    EdgeKernel customPlain;
};

namespace sse2 {
extern const EdgeImplementation edge;
}
namespace avx2 {
extern const EdgeImplementation edge;
}

// SSE2 or AVX2, decided once.
const EdgeImplementation& edgeBest();

} // namespace om::kernels
