/*
 * Chooses the merge table on x86-64 builds only; the first call decides and later calls reuse the
 * reference.
 */
#if defined(__x86_64__) || defined(_M_X64)

#include "kernels/cpu_features.h"
#include "kernels/pointwise/merge_simd.h"

namespace om::kernels {

const MergeImplementation& mergeBest()
{
    static const MergeImplementation& best = cpu::hasAvx2() ? avx2::merge : sse2::merge;
    return best;
}

} // namespace om::kernels

#endif
