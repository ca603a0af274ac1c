/*
 * Chooses the AVX2 or the plain convolution rows for the running processor.
 */
#include "kernels/cpu_features.h"
#include "kernels/edge/convolution_rows.h"

namespace om::kernels::convolution {

const RowOperations& bestRows()
{
#if defined(__x86_64__) || defined(_M_X64)
    // The processor is asked once, on the first call; later calls reuse this reference.
    static const RowOperations& best = cpu::hasAvx2() ? avx2::rows : plain::rows;
    return best;
#else
    return plain::rows;
#endif
}

} // namespace om::kernels::convolution
