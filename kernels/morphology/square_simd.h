#pragma once
// Optimised "square" expand and inpand, one implementation per instruction set; the
// dispatch picks the best the processor runs. They give the plain kernels' bytes for
// every region; widths below 8 are handed to the plain kernels.

#include "filters/morphology/morphology.h"

namespace om::kernels {

struct SquareImplementation {
    MorphologyKernel expand;
    MorphologyKernel inpand;
};

namespace sse2 {
extern const SquareImplementation square;
}
namespace avx2 {
extern const SquareImplementation square;
}

// SSE2 or AVX2, decided once.
const SquareImplementation& squareBest();

} // namespace om::kernels
