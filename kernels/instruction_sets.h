#pragma once
// A family's optimised kernels come as one implementation per instruction set, each
// compiled in its own file with its own flags (*_sse2.cpp, *_avx2.cpp). This is the
// table of them that the filters pick from and the tests sweep.

#include "kernels/cpu_features.h"

// The optimised implementations exist on x86-64 only; elsewhere a filter has its plain
// kernels, and, in the families whose optimised kernels follow another rule than the
// plain ones, plain code with that rule in their place.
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
    // Plain code giving the optimised kernels' bytes at any width, for the families
    // whose optimised rule differs from the plain one; null in the others. Where the
    // instruction-set files are not built it is the only implementation, so that a
    // filter registers the same variants, with the same bytes, on every processor.
    const Implementation* standIn = nullptr;

    // The widest the processor runs, else the stand-in. This chooses how a variant is
    // implemented, never which variant a filter picks.
    const Implementation& best() const
    {
#if OMBREL_X86_KERNELS
        return cpu::hasAvx2() ? *avx2 : *sse2;
#else
        return *standIn;
#endif
    }
};

} // namespace om::kernels
