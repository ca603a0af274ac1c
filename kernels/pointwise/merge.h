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

// What each 64-byte step of the width-multiple-8 kernels prefetches, 64 bytes ahead.
enum MergePrefetch {
    MergeNoPrefetch,    // nothing
    MergePrefetchRead,  // the three planes, into all cache levels
    MergePrefetchWrite, // as above, the destination with intent to write
    mergePrefetchCount
};

struct MergeImplementation {
    MergeKernel byFour; // width a multiple of 4: each row from its end, in 4-sample steps
    MergeKernel byEight[mergePrefetchCount]; // width a multiple of 8: 64-byte steps, then 8
};

#if OMBREL_X86_KERNELS
namespace sse2 {
extern const MergeImplementation merge;
}
namespace avx2 {
extern const MergeImplementation merge;
}

inline constexpr PerInstructionSet<MergeImplementation> mergeImplementations{&sse2::merge, &avx2::merge};
#endif

} // namespace kernels
} // namespace om
