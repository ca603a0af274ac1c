/*
 * Chooses the AVX2 or SSE2 edge table on first call, then keeps it.
 */
#include "kernels/cpu_features.h"
#include "kernels/edge/edge_simd.h"

namespace om::kernels {

const EdgeImplementation& edgeBest()
{
    static const EdgeImplementation& best = cpu::hasAvx2() ? avx2::edge : sse2::edge;
    return best;
}

} // namespace om::kernels
