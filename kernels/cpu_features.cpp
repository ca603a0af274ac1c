/*
 * Detects AVX2 once and turns the answer into the ceiling for choosing an implementation. limit()
 * rereads the process cap on each call, so a ScopedCap affects choices made during its life. Caps
 * can lower the result, never raise it.
 */
#include "kernels/cpu_features.h"

#if OMBREL_X86_KERNELS && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace om::cpu {

namespace {

bool detectAvx2()
{
#if OMBREL_X86_KERNELS && defined(__GNUC__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    // Without OSXSAVE the xgetbv below would fault.
    if (!osxsave || !avx) return false;
    unsigned xcr0_lo, xcr0_hi;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
    if ((xcr0_lo & 0x6) != 0x6) return false; // the OS saves XMM and YMM state
    // Leaf 7 holds the AVX2 bit and must exist before it is read.
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 5)) != 0;
#else
    return false;
#endif
}

} // namespace

bool hasAvx2()
{
    static const bool value = detectAvx2();
    return value;
}

namespace {
InstructionSet processCap = InstructionSet::Avx2;
}

InstructionSet widest()
{
#if OMBREL_X86_KERNELS
    return hasAvx2() ? InstructionSet::Avx2 : InstructionSet::Sse2;
#else
    return InstructionSet::Plain;
#endif
}

InstructionSet limit(InstructionSet cap)
{
    // Relies on enumerators ordered from narrow to wide: an Avx2 cap over an Sse2 processor leaves
    // Sse2.
    InstructionSet s = widest();
    if (processCap < s) s = processCap;
    if (cap < s) s = cap;
    return s;
}

ScopedCap::ScopedCap(InstructionSet cap) : previous_(processCap)
{
    processCap = cap;
}

ScopedCap::~ScopedCap()
{
    // Nested scopes must end in reverse order, since each restores the cap it found.
    processCap = previous_;
}

} // namespace om::cpu
