#pragma once
// The processor features that a filter instance lets its kernels use.

#include <cstdint>

namespace om {

using CpuFlags = std::uint32_t;

enum CpuFlag : CpuFlags {
    CpuMmx = 1,
    CpuIsse = 2,
    CpuSse2 = 4,
    CpuSse3 = 8,
    Cpu3dnow = 16,
    Cpu3dnowExt = 32,
};

} // namespace om
