#pragma once
// The kernels of om_merge: the plain one for any width, and optimised ones, one
// implementation per instruction set. All compute the plain kernel's formula on 16-bit
// lanes.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

using MergeKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                             std::int32_t srcPitch, const std::uint8_t* mask, std::int32_t maskPitch,
                             std::int32_t width, std::int32_t height);

// dst := (dst * m + src * (256 - m) + 128) >> 8 with m the mask sample.
void mergePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height);

namespace kernels {

// Two rules of the same bytes, by the widths the vector kernels take.
struct MergeImplementation {
    Entry<MergeKernel> byEight; // width a multiple of 8: 64-byte steps (prefetching 64 bytes ahead), then 8
    Entry<MergeKernel> byFour;  // width a multiple of 4: each row from its end, in 4-sample steps
};

namespace plain {
extern const MergeImplementation merge;
}
namespace sse2 {
extern const MergeImplementation merge;
}
namespace avx2 {
extern const MergeImplementation merge;
}

inline constexpr Table<MergeImplementation> mergeTable{
    {{&plain::merge, OMBREL_ON_X86(&sse2::merge), OMBREL_ON_X86(&avx2::merge)}}};

} // namespace kernels
} // namespace om
