#pragma once
// A family's optimised kernels come as one implementation per instruction set, each
// compiled in its own file with its own flags (*_sse2.cpp, *_avx2.cpp). This is the
// table of them that the filters pick from and the tests sweep.

#include "kernels/cpu_features.h"

// The optimised implementations exist on x86-64 only; elsewhere every filter has its
// plain kernels alone.
#if defined(__x86_64__) || defined(_M_X64)
#define OMBREL_X86_KERNELS 1
#else
#define OMBREL_X86_KERNELS 0
#endif

namespace om::kernels {

template <class Implementation>
struct PerInstructionSet {
    const Implementation* sse2;
    const Implementation* avx2;

    // The widest the processor runs. This chooses how a variant is implemented, never
    // which variant a filter picks.
    const Implementation& best() const { return cpu::hasAvx2() ? *avx2 : *sse2; }
};

} // namespace om::kernels
