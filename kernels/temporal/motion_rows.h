#pragma once
// The optimised motion kernel, written once over a vector type V and instantiated by
// motion_sse2.cpp and motion_avx2.cpp with their own instruction sets, together with
// the scene decision around the mask pass. Internal linkage: each file compiles its own
// copy with its own instruction set, and the linker can never hand one file's copy to
// the other.

#include <cstdint>

#include "kernels/clamp.h"
#include "kernels/fill_copy/fill_copy_rows.h"
#include "kernels/temporal/motion.h"
#include "kernels/vector/rows.h"
#include "kernels/vector/thresholds.h"

namespace om::kernels {
namespace {

// One of the two saturating differences is 0, so their OR is |a - b|.
template <class W>
inline typename W::Vec absDiff(typename W::Vec a, typename W::Vec b)
{
    return W::or_(W::subsu8(a, b), W::subsu8(b, a));
}

// The mask, and with `measure` the sum of absolute differences (64-bit lanes, exact).
// The width is a multiple of 8.
template <class V, bool measure>
std::uint64_t maskRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                       std::uint8_t t1, std::uint8_t t2, std::int32_t width, std::int32_t height)
{
    const OptimisedThresholds<V> t(t1, t2);
    const OptimisedThresholds<U8x16> t16(t1, t2);
    typename V::Vec acc = V::zero();
    U8x16::Vec acc16 = U8x16::zero(); // the 16- and 8-byte steps of wider vectors
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, prev += prevPitch) {
        const auto block = [&](std::int32_t x) {
            _mm_prefetch(reinterpret_cast<const char*>(dst + x + 192), _MM_HINT_NTA);
            _mm_prefetch(reinterpret_cast<const char*>(prev + x + 192), _MM_HINT_NTA);
        };
        const auto step = [&]<class W, int n>(std::int32_t x) {
            constexpr bool full = sizeof(typename W::Vec) == sizeof(typename V::Vec); // the same register
            for (int k = 0; k < n; ++k) {
                std::uint8_t* d = dst + x + k * W::lanes;
                const typename W::Vec m = absDiff<W>(W::load(d), W::load(prev + x + k * W::lanes));
                if constexpr (measure && full) acc = W::add64(acc, W::sumsOf8(m));
                if constexpr (measure && !full) acc16 = W::add64(acc16, W::sumsOf8(m));
                if constexpr (full) W::store(d, t(m));
                else W::store(d, t16(m));
            }
        };
        acrossRow<V>(width, block, step);
    }
    std::uint64_t total = V::total64(acc);
    if constexpr (V::lanes > 16) total += U8x16::total64(acc16);
    V::leave();
    return total;
}

// Mask and sum in one pass; on a scene change the fill then overwrites the mask.
template <class V>
std::uint8_t motionRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                        std::int32_t t1, std::int32_t t2, std::int32_t thT, std::int32_t decision,
                        std::int32_t scValue, std::int32_t width, std::int32_t height, std::int32_t)
{
    const FillKernel fill = &fillRows<V>;
    const auto b1 = static_cast<std::uint8_t>(clampByte(t1)), b2 = static_cast<std::uint8_t>(clampByte(t2));
    const auto value = static_cast<std::uint8_t>(clampByte(scValue));
    if (decision == Change) {
        fill(dst, dstPitch, width, height, value);
        return 1;
    }
    if (decision >= 2) {
        maskRows<V, false>(dst, dstPitch, prev, prevPitch, b1, b2, width, height);
        return 0;
    }
    const std::uint64_t sum = maskRows<V, true>(dst, dstPitch, prev, prevPitch, b1, b2, width, height);
    if (!isSceneChange(sum, thT, width, height)) return 0;
    fill(dst, dstPitch, width, height, value);
    return 1;
}

} // namespace
} // namespace om::kernels
