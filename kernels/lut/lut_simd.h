#pragma once
// Faster implementations of the plain om_lut and om_lutxy kernels: the same bytes for
// every rectangle and table, chosen once from what the processor runs. There is no
// optimised variant of these filters; their one kernel variant gets the best
// implementation.

#include "kernels/instruction_sets.h"
#include "kernels/lut/lut.h"

namespace om::kernels {

struct LutImplementation {
    LutKernel lut;
    LutxyKernel lutxy;
};

// The portable kernels of lut.h.
extern const LutImplementation portableLut;

#if OMBREL_X86_KERNELS
namespace sse2 {
extern const LutImplementation lut;
}
namespace avx2 {
extern const LutImplementation lut;
}

inline constexpr PerInstructionSet<LutImplementation> lutImplementations{&sse2::lut, &avx2::lut};
#else
// Elsewhere the portable kernels are the only implementation.
inline constexpr PerInstructionSet<LutImplementation> lutImplementations{nullptr, nullptr, &portableLut};
#endif

// The fastest the processor runs; decided once.
inline const LutImplementation& lutBest()
{
    return lutImplementations.best();
}

} // namespace om::kernels
