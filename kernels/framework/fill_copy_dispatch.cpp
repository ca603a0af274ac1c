/*
 * Selects the AVX2 or SSE2 table on the first call and keeps that choice.
 */
#include "kernels/cpu_features.h"
#include "kernels/framework/fill_copy_simd.h"

namespace om::kernels {

const FillCopyImplementation& fillCopyBest()
{
    static const FillCopyImplementation& best = cpu::hasAvx2() ? avx2::fillCopy : sse2::fillCopy;
    return best;
}

} // namespace om::kernels
