/*
 * Hands out the inflate and deflate pair as a reference to static storage, so callers may keep it;
 * on x86-64 the first call fixes the choice.
 */
#include "filters/morphology/deflate.h"
#include "filters/morphology/inflate.h"
#include "kernels/cpu_features.h"
#include "kernels/morphology/inflate_simd.h"

namespace om::kernels {

const AverageImplementation& averageBest()
{
    static const AverageImplementation portable{&inflatePlain, &deflatePlain};
#if defined(__x86_64__) || defined(_M_X64)
    static const AverageImplementation& best = cpu::hasAvx2() ? avx2::average : portable;
    return best;
#else
    return portable;
#endif
}

} // namespace om::kernels
