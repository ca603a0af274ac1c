#pragma once
// The kernels of om_merge: the plain one for any width, and optimised ones, one
// implementation per instruction set. All compute the plain kernel's formula on 16-bit
// lanes.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

using MergeKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                             std::int32_t srcPitch, const std::uint8_t* mask, std::int32_t maskPitch,
                             std::int32_t width, std::int32_t height, std::int32_t maximum);

// dst := (dst * m + src * (256 - m) + 128) >> 8 with m the mask sample; `maximum`
// is the depth's largest sample, 2^bits - 1 (the 8-bit kernels are at 255).
void mergePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                std::int32_t maximum = 255);
// 16-bit samples: the same rule on the scale 2^bits, with the mask sample m weighing
// w = m - (m >> 8): dst := (dst * w + src * (2^bits - w) + 2^(bits - 1)) >> bits. At 8
// bits w is m (the rule above); at any depth the full mask weighs 255/256, as 255 does
// at 8 bits, and at 16 bits a mask of 8-bit samples times 257 weighs exactly what the
// 8-bit mask does (257 k - k = 256 k for k < 256).
void merge16Plain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                  std::int32_t maximum);

namespace kernels {

// Two rules of the same bytes, by the widths the vector kernels take.
struct MergeImplementation {
    Entry<MergeKernel> byEight; // width a multiple of 8: 64-byte steps (prefetching 64 bytes ahead), then 8
    Entry<MergeKernel> byFour;  // width a multiple of 4: each row from its end, in 4-sample steps
};

namespace plain {
extern const MergeImplementation merge;
extern const MergeImplementation merge16;
}
namespace sse2 {
extern const MergeImplementation merge;
extern const MergeImplementation merge16;
}
namespace avx2 {
extern const MergeImplementation merge;
extern const MergeImplementation merge16;
}

inline constexpr Table<MergeImplementation> mergeTable{
    {{&plain::merge, OMBREL_ON_X86(&sse2::merge), OMBREL_ON_X86(&avx2::merge)}, {&plain::merge16, OMBREL_ON_X86(&sse2::merge16), OMBREL_ON_X86(&avx2::merge16)}}};

} // namespace kernels
} // namespace om
