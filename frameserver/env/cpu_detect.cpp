/*
 * Gathers the processor's features from cpuid's standard and extended leaves into one set of
 * flags; builds for other processors or compilers get 0.
 */
#include "frameserver/env/cpu_detect.h"

#include "host/environment.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace om::server {

int detectHostCpuFlags()
{
    int flags = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        if (d & (1u << 23)) flags |= HOST_CPU_MMX;
        if (d & (1u << 25)) flags |= HOST_CPU_SSE | HOST_CPU_INTEGER_SSE;
        if (d & (1u << 26)) flags |= HOST_CPU_SSE2;
    }
    // The highest extended leaf is asked for first, since 0x80000001 may be read only where the
    // processor reports it.
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d)) {
        if (d & (1u << 22)) flags |= HOST_CPU_INTEGER_SSE; // AMD's MMX extensions
        if (d & (1u << 31)) flags |= HOST_CPU_3DNOW;
        if (d & (1u << 30)) flags |= HOST_CPU_3DNOW_EXT;
    }
#endif
    return flags;
}

} // namespace om::server
