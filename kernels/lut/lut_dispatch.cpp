/*
 * Picks the lookup kernels once, on the first call: AVX2 where the processor has it, otherwise the
 * plain pair.
 */
#include "kernels/cpu_features.h"
#include "kernels/lut/lut_simd.h"

namespace om::kernels {

const LutImplementation& lutBest()
{
    static const LutImplementation portable{&lutKernel, &lutxyKernel};
#if defined(__x86_64__) || defined(_M_X64)
    static const LutImplementation& best = cpu::hasAvx2() ? avx2::lut : portable;
    return best;
#else
    return portable;
#endif
}

} // namespace om::kernels
