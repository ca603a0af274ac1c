#pragma once
// Optimised logic kernels for widths that are multiples of 8, one implementation per
// instruction set; the dispatch picks the best the processor runs.

#include "filters/pointwise/logic.h"

namespace om::kernels {

// What each 64-byte step prefetches, 384 bytes ahead.
enum LogicPrefetch {
    LogicNoPrefetch,    // nothing
    LogicPrefetchRead,  // destination and source, into all cache levels
    LogicPrefetchWrite, // the destination with intent to write, the source as above
    logicPrefetchCount
};

// kernels[operation][prefetch]; LogicAndNot computes (NOT dst) AND src.
struct LogicImplementation {
    LogicKernel kernels[logicOperationCount][logicPrefetchCount];
};

namespace sse2 {
extern const LogicImplementation logic;
}
namespace avx2 {
extern const LogicImplementation logic;
}

// SSE2 or AVX2, decided once.
const LogicImplementation& logicBest();

} // namespace om::kernels
