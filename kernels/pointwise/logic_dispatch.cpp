/*
 * Chooses between the AVX2 and SSE2 logic tables: the processor check runs on the first call, and
 * later calls return the same reference.
 */
#include "kernels/cpu_features.h"
#include "kernels/pointwise/logic_simd.h"

#if defined(__x86_64__) || defined(_M_X64)

namespace om::kernels {

const LogicImplementation& logicBest()
{
    static const LogicImplementation& best = cpu::hasAvx2() ? avx2::logic : sse2::logic;
    return best;
}

} // namespace om::kernels

#endif
