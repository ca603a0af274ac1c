#pragma once
// The scene decision around one mask pass, shared by the instruction-set files so that
// the rule is written once. Internal linkage: each file compiles its own copy with its
// own instruction set, and the linker can never hand one file's copy to the other.

#include <cstdint>

#include "filters/temporal/motion.h"
#include "framework/fill_copy.h"
#include "framework/filter.h"

namespace om::kernels {
namespace {

// Writes the mask over the region; with `measure` also returns the sum of |a - b|.
using MaskRows = std::uint64_t (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev,
                                   std::int32_t prevPitch, std::uint8_t t1, std::uint8_t t2, std::int32_t width,
                                   std::int32_t height);

// Mask and sum in one pass; on a scene change the fill then overwrites the mask.
inline std::uint8_t decideAndWrite(MaskRows maskOnly, MaskRows maskAndSum, FillKernel fill, std::uint8_t* dst,
                                   std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                                   std::int32_t t1, std::int32_t t2, std::int32_t thT, std::int32_t decision,
                                   std::int32_t scValue, std::int32_t width, std::int32_t height)
{
    const auto b1 = static_cast<std::uint8_t>(clampByte(t1)), b2 = static_cast<std::uint8_t>(clampByte(t2));
    const auto value = static_cast<std::uint8_t>(clampByte(scValue));
    if (decision == Change) {
        fill(dst, dstPitch, width, height, value);
        return 1;
    }
    if (decision >= 2) {
        maskOnly(dst, dstPitch, prev, prevPitch, b1, b2, width, height);
        return 0;
    }
    const std::uint64_t sum = maskAndSum(dst, dstPitch, prev, prevPitch, b1, b2, width, height);
    if (!isSceneChange(sum, thT, width, height)) return 0;
    fill(dst, dstPitch, width, height, value);
    return 1;
}

} // namespace
} // namespace om::kernels
