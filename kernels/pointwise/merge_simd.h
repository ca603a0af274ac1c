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
    MergeKernel byFour; // width a multiple of 4: four samples per step, each row from its end
    MergeKernel byEight[mergePrefetchCount]; // width a multiple of 8: 64-byte steps, then 8
};

namespace sse2 {
extern const MergeImplementation merge;
// Shared by both implementations: four samples per step gain nothing from wider registers.
void mergeByFour(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height);
}
namespace avx2 {
extern const MergeImplementation merge;
}

// SSE2 or AVX2, decided once.
const MergeImplementation& mergeBest();

} // namespace om::kernels
