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

// The 16-bit mask and sum. The width is a multiple of 8 samples (16 bytes), so the
// byte walk keeps the 16-bit lanes whole and never takes its 8-byte step.
//
// Both come from the difference moved down by 2^15, m - 2^15 = m XOR 0x8000, a signed
// 16-bit lane: the threshold rule compares it, and the multiply-add of pairs of it by
// 1 sums them into 32-bit lanes; the 2^15 of each sample is added back to the total.
template <class W>
struct Mask16 {
    using Vec = typename W::Vec;
    OptimisedThresholds16<W> rule;
    Vec ones = W::set16(1);
    Mask16(std::uint16_t a, std::uint16_t b, std::uint16_t f) : rule(a, b, f) {}
    Vec biased(Vec m) const { return rule.moved(m); }
    Vec operator()(Vec m, Vec mBiased) const { return rule(m, mBiased); }
    // (m0 - 2^15) + (m1 - 2^15) for each pair of lanes.
    Vec pairSums(Vec mBiased) const { return W::madd(mBiased, ones); }
};

// Signed 32-bit lanes of a chunk's sums, then 64-bit ones: a chunk of 2^16 samples
// puts at most 2^16 / 4 samples, each of -2^15 to 2^15 - 1, in one 32-bit lane (at
// most 2^29 either way).
template <class V, bool measure>
std::uint64_t maskRows16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                         std::uint16_t t1, std::uint16_t t2, std::uint16_t full, std::int32_t width,
                         std::int32_t height)
{
    constexpr std::int32_t chunk = 1 << 16;
    const Mask16<V> t(t1, t2, full);
    const Mask16<U8x16> t16(t1, t2, full);
    typename V::Vec acc64 = V::zero();
    U8x16::Vec acc64Narrow = U8x16::zero();
    // Signed 32-bit lanes into 64-bit ones, with their signs.
    const auto widen = []<class W>(typename W::Vec a) {
        const typename W::Vec sign = W::template srai32<31>(a);
        return W::add64(W::lo32(a, sign), W::hi32(a, sign));
    };
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, prev += prevPitch) {
        for (std::int32_t x0 = 0; x0 < width; x0 += chunk) {
            const std::int32_t samples = width - x0 < chunk ? width - x0 : chunk;
            std::uint8_t* d0 = dst + 2 * static_cast<std::ptrdiff_t>(x0);
            const std::uint8_t* p0 = prev + 2 * static_cast<std::ptrdiff_t>(x0);
            typename V::Vec acc = V::zero();
            U8x16::Vec accNarrow = U8x16::zero();
            const auto block = [&](std::int32_t x) {
                _mm_prefetch(reinterpret_cast<const char*>(d0 + x + 192), _MM_HINT_NTA);
                _mm_prefetch(reinterpret_cast<const char*>(p0 + x + 192), _MM_HINT_NTA);
            };
            const auto step = [&]<class W, int n>(std::int32_t x) {
                constexpr bool wide = sizeof(typename W::Vec) == sizeof(typename V::Vec);
                const auto& rule = [&]() -> const auto& {
                    if constexpr (wide) return t;
                    else return t16;
                }();
                for (int k = 0; k < n; ++k) {
                    std::uint8_t* d = d0 + x + k * W::lanes;
                    const typename W::Vec a = W::load(d), b = W::load(p0 + x + k * W::lanes);
                    const typename W::Vec m = W::or_(W::subsu16(a, b), W::subsu16(b, a));
                    const typename W::Vec mb = rule.biased(m);
                    if constexpr (measure) {
                        if constexpr (wide) acc = W::add32(acc, rule.pairSums(mb));
                        else accNarrow = W::add32(accNarrow, rule.pairSums(mb));
                    }
                    W::store(d, rule(m, mb));
                }
            };
            acrossRow<V>(samples * 2, block, step);
            if constexpr (measure) {
                acc64 = V::add64(acc64, widen.template operator()<V>(acc));
                acc64Narrow = U8x16::add64(acc64Narrow, widen.template operator()<U8x16>(accNarrow));
            }
        }
    }
    std::uint64_t total = V::total64(acc64);
    if constexpr (V::lanes > 16) total += U8x16::total64(acc64Narrow);
    V::leave();
    // The 2^15 taken off each sample (the 64-bit total wraps where the parts went
    // below 0, and the sum restores it).
    return total + (std::uint64_t{1} << 15) * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

template <class V>
std::uint8_t motionRows16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                          std::int32_t t1, std::int32_t t2, std::int32_t thT, std::int32_t decision,
                          std::int32_t scValue, std::int32_t width, std::int32_t height, std::int32_t maximum)
{
    const auto b1 = static_cast<std::uint16_t>(clampSample(t1, SampleType::U16));
    const auto b2 = static_cast<std::uint16_t>(clampSample(t2, SampleType::U16));
    const auto value = static_cast<std::uint16_t>(clampSample(scValue, SampleType::U16));
    const auto full = static_cast<std::uint16_t>(maximum);
    if (decision == Change) {
        fillRows16<V>(dst, dstPitch, width, height, value);
        return 1;
    }
    if (decision >= 2) {
        maskRows16<V, false>(dst, dstPitch, prev, prevPitch, b1, b2, full, width, height);
        return 0;
    }
    const std::uint64_t sum = maskRows16<V, true>(dst, dstPitch, prev, prevPitch, b1, b2, full, width, height);
    if (!isSceneChange(sum, thT, width, height)) return 0;
    fillRows16<V>(dst, dstPitch, width, height, value);
    return 1;
}

} // namespace
} // namespace om::kernels
