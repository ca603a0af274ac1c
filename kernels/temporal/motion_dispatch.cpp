/*
 * Chooses the motion table once, on the first call, by whether the processor has AVX2.
 */
#include "kernels/cpu_features.h"
#include "kernels/temporal/motion_simd.h"

namespace om::kernels {

const MotionImplementation& motionBest()
{
    static const MotionImplementation& best = cpu::hasAvx2() ? avx2::motion : sse2::motion;
    return best;
}

} // namespace om::kernels
