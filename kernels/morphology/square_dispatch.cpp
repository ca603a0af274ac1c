/*
 * Asks the processor on the first call; later calls return the same reference.
 */
#include "kernels/cpu_features.h"
#include "kernels/morphology/square_simd.h"

namespace om::kernels {

const SquareImplementation& squareBest()
{
    static const SquareImplementation& best = cpu::hasAvx2() ? avx2::square : sse2::square;
    return best;
}

} // namespace om::kernels
