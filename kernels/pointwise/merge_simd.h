#pragma once
// Optimised merge kernels, one implementation per instruction set; the dispatch picks
// the best the processor runs. All compute the plain kernel's formula on 16-bit lanes.

#include "filters/pointwise/merge.h"

namespace om::kernels {

// What each 64-byte step of the width-multiple-8 kernels prefetches, 64 bytes ahead.
enum MergePrefetch {
    MergeNoPrefetch,    // nothing
    MergePrefetchRead,  // the three planes, into all cache levels
    MergePrefetchWrite, // as above, the destination with intent to write
    mergePrefetchCount
};

struct MergeImplementation {
    MergeKernel byFour; // width a multiple of 4: each row from its end, in 4-sample steps
    MergeKernel byEight[mergePrefetchCount]; // width a multiple of 8: 64-byte steps, then 8
};

namespace sse2 {
extern const MergeImplementation merge;
}
namespace avx2 {
extern const MergeImplementation merge;
}

// SSE2 or AVX2, decided once.
const MergeImplementation& mergeBest();

} // namespace om::kernels
