/*
 * Inflate and deflate for SSE2, at most 8 samples a step.
 */
#include "kernels/morphology/average16_rows.h"

namespace om::kernels::sse2 {

constinit const AverageImplementation average16{{&averageNarrow16<true>}, {&averageNarrow16<false>}};

} // namespace om::kernels::sse2
