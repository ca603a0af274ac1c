#pragma once
// Filling and copying plane rectangles, the kernels behind the plane modes and the
// clearing of new frames. Widths are in samples, pitches in bytes.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

using FillKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height,
                            std::uint16_t value);
using CopyKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                            std::int32_t width, std::int32_t height);

void fillPlain(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height, std::uint16_t value);
void copyPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
               std::int32_t width, std::int32_t height);

namespace kernels {

struct FillCopyImplementation {
    Entry<FillKernel> fill;
    // The optimised copies prefetch the source 384 bytes ahead, bypassing the caches.
    Entry<CopyKernel> copy;
};

namespace plain {
extern const FillCopyImplementation fillCopy;
}
namespace sse2 {
extern const FillCopyImplementation fillCopy;
}
namespace avx2 {
extern const FillCopyImplementation fillCopy;
}

inline constexpr Table<FillCopyImplementation> fillCopyTable{
    {{&plain::fillCopy, OMBREL_ON_X86(&sse2::fillCopy), OMBREL_ON_X86(&avx2::fillCopy)}}};

} // namespace kernels
} // namespace om
