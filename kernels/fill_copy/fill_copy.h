#pragma once
// Filling and copying plane rectangles, the kernels behind the plane modes: the plain
// ones for any width, and optimised ones for widths that are multiples of 8, one
// implementation per instruction set.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

using FillKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height,
                            std::uint8_t value);
using CopyKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                            std::int32_t width, std::int32_t height);

void fillPlain(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height, std::uint8_t value);
void copyPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
               std::int32_t width, std::int32_t height);

namespace kernels {

struct FillCopyImplementation {
    FillKernel fill;
    CopyKernel copy;
    CopyKernel copyPrefetch; // prefetches the source 384 bytes ahead, bypassing the caches
};

#if OMBREL_X86_KERNELS
namespace sse2 {
extern const FillCopyImplementation fillCopy;
}
namespace avx2 {
extern const FillCopyImplementation fillCopy;
}

inline constexpr PerInstructionSet<FillCopyImplementation> fillCopyImplementations{&sse2::fillCopy, &avx2::fillCopy};
#endif

} // namespace kernels
} // namespace om
