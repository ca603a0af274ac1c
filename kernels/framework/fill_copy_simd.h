#pragma once
// Optimised fill and copy for widths that are multiples of 8, one implementation per
// instruction set; the dispatch picks the best the processor runs.

#include "framework/fill_copy.h"

namespace om::kernels {

struct FillCopyImplementation {
    FillKernel fill;
    CopyKernel copy;
    CopyKernel copyPrefetch; // prefetches the source 384 bytes ahead, bypassing the caches
};

namespace sse2 {
extern const FillCopyImplementation fillCopy;
}
namespace avx2 {
extern const FillCopyImplementation fillCopy;
}

// SSE2 or AVX2, decided once.
const FillCopyImplementation& fillCopyBest();

} // namespace om::kernels
