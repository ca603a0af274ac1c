#pragma once
// The optimised merge kernels, written once over a vector type V and instantiated by
// merge_sse2.cpp and merge_avx2.cpp with their own instruction sets (internal linkage).

#include <cstdint>

#include "kernels/pointwise/merge.h"
#include "kernels/vector/rows.h"

namespace om::kernels {
namespace {

// The plain formula (a * m + b * (256 - m) + 128) >> 8 on even and odd bytes in
// separate 16-bit lanes, by masks and shifts rather than unpacking, which keeps the
// shuffle units free. a * m + b * (256 - m) = 256 b + (a - b) m, so:
// - with the rounding multiply, (x * y + 2^14) >> 15 with y = 128 m is exactly
//   ((a - b) m + 128) >> 8, and the result is b plus that (arithmetic) quotient;
// - without it, 256 b + 128 + (a - b) m lies in 0 to 65408, so computing it modulo
//   2^16 (the low half of a 16-bit multiply) loses nothing, and the result is its
//   high byte.
template <class V>
typename V::Vec blend(typename V::Vec a, typename V::Vec b, typename V::Vec m)
{
    using Vec = typename V::Vec;
    const Vec lowByte = V::set16(0x00FF);
    const Vec aEven = V::and_(a, lowByte), aOdd = V::template srli16<8>(a);
    const Vec bEven = V::and_(b, lowByte), bOdd = V::template srli16<8>(b);
    if constexpr (V::roundingMultiply) {
        const Vec weight = V::set16(0x7F80); // 128 m in bits 7 to 14
        const Vec mEven = V::and_(V::template slli16<7>(m), weight);
        const Vec mOdd = V::and_(V::template srli16<1>(m), weight);
        const Vec rEven = V::add16(bEven, V::mulhrs16(V::sub16(aEven, bEven), mEven));
        const Vec rOdd = V::add16(bOdd, V::mulhrs16(V::sub16(aOdd, bOdd), mOdd));
        return V::or_(rEven, V::template slli16<8>(rOdd));
    } else {
        const Vec highByte = V::template slli16<8>(lowByte), k128 = V::set16(128);
        const Vec mEven = V::and_(m, lowByte), mOdd = V::template srli16<8>(m);
        // 256 b + 128 for each half: b's byte moved to (or kept in) the high byte.
        const Vec baseEven = V::or_(V::template slli16<8>(b), k128);
        const Vec baseOdd = V::or_(V::and_(b, highByte), k128);
        const Vec sumEven = V::add16(baseEven, V::mullo16(V::sub16(aEven, bEven), mEven));
        const Vec sumOdd = V::add16(baseOdd, V::mullo16(V::sub16(aOdd, bOdd), mOdd));
        return V::or_(V::template srli16<8>(sumEven), V::and_(sumOdd, highByte));
    }
}

constexpr int mergePrefetchDistance = 64;

// The three planes' next 64-byte block, asked for while this one is blended.
inline void prefetchAhead(const std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, std::int32_t x)
{
    _mm_prefetch(reinterpret_cast<const char*>(dst + x + mergePrefetchDistance), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(src + x + mergePrefetchDistance), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(mask + x + mergePrefetchDistance), _MM_HINT_T0);
}

// The width is a multiple of 8: 64-byte steps, prefetching the three planes, then
// smaller vectors.
template <class V>
void mergeByEight(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height, std::int32_t)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch, mask += maskPitch) {
        const auto block = [&](std::int32_t x) { prefetchAhead(dst, src, mask, x); };
        const auto step = [&]<class W, int n>(std::int32_t x) {
            typename W::Vec r[n];
            for (int k = 0; k < n; ++k) {
                const std::int32_t at = x + k * W::lanes;
                r[k] = blend<W>(W::load(dst + at), W::load(src + at), W::load(mask + at));
            }
            for (int k = 0; k < n; ++k) W::store(dst + x + k * W::lanes, r[k]);
        };
        acrossRow<V>(width, block, step);
    }
    V::leave();
}

// The width is a multiple of 4. Each row from its end towards its start: first the
// samples past the last multiple of the vector (16 at once where they fit, then 4 at
// a time), then whole vectors, in blocks that start where the row's vector blocks
// start, so that the loads keep the row's alignment.
template <class V>
void mergeByFour(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height, std::int32_t)
{
    using H = U8x16;
    const std::int32_t blocks = width & ~(V::lanes - 1);
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch, mask += maskPitch) {
        std::int32_t x = width;
        if constexpr (V::lanes > H::lanes) {
            if (x - H::lanes >= blocks) {
                x -= H::lanes;
                H::store(dst + x, blend<H>(H::load(dst + x), H::load(src + x), H::load(mask + x)));
            }
        }
        for (; x > blocks; x -= 4)
            H::store4(dst + x - 4, blend<H>(H::load4(dst + x - 4), H::load4(src + x - 4), H::load4(mask + x - 4)));
        for (; x > 0; x -= V::lanes) {
            const std::int32_t at = x - V::lanes;
            // The hardware's stream prefetch does not follow rows walked backwards: fetch
            // the same block of the next row (past the last row this fetches nothing used).
            _mm_prefetch(reinterpret_cast<const char*>(dst + at + dstPitch), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(src + at + srcPitch), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(mask + at + maskPitch), _MM_HINT_T0);
            V::store(dst + at, blend<V>(V::load(dst + at), V::load(src + at), V::load(mask + at)));
        }
    }
    V::leave();
}

template <class V>
constexpr MergeImplementation makeMerge()
{
    return {{&mergeByEight<V>, 8}, {&mergeByFour<V>, 4}};
}

// The 16-bit rule of merge16Plain in 16-bit lanes. With the weight moved to the scale
// 2^16, w' = w 2^(16 - bits), the sum times 2^(16 - bits) is
// T = s 2^16 + d w' - s w' + 2^15, and the result is floor(T / 2^16), exactly. With the
// 32-bit products in 16-bit halves, T = (s + high(d w') - high(s w')) 2^16 + L, where
// L = low(d w') + 2^15 - low(s w') lies between -2^16 and 2^17, so it carries -1, 0 or
// 1 into the result: +1 where low(d w') + 2^15 passes 2^16 (its top bit is set), -1
// where that sum modulo 2^16 (low(d w') with its top bit flipped) is below low(s w').
// Every step is taken modulo 2^16, as the plain kernel's result is, so samples above
// the depth give its bytes too. At 16 bits the mask needs no limit and w' is w.
template <class W, bool sixteenBits>
struct Blend16 {
    using Vec = typename W::Vec;
    Vec top, bias;
    int scaleShift;
    Blend16(std::int32_t maximum, int depthBits)
        : top(W::set16(static_cast<std::int16_t>(maximum))), bias(W::set16(static_cast<std::int16_t>(0x8000))),
          scaleShift(16 - depthBits)
    {
    }
    Vec operator()(Vec d, Vec s, Vec m) const
    {
        Vec w;
        if constexpr (sixteenBits) {
            w = W::sub16(m, W::template srli16<8>(m));
        } else {
            const Vec mc = W::minu16(m, top);
            w = W::sll16(W::sub16(mc, W::template srli16<8>(mc)), scaleShift);
        }
        const Vec dwLo = W::mullo16(d, w), dwHi = W::mulhiu16(d, w);
        const Vec swLo = W::mullo16(s, w), swHi = W::mulhiu16(s, w);
        const Vec carry = W::template srli16<15>(dwLo);
        // The unsigned comparison of (dwLo XOR 2^15) with swLo, as a signed one of both
        // moved by 2^15: -1 where it is below.
        const Vec borrow = W::cmpgt16(W::xor_(swLo, bias), dwLo);
        return W::add16(W::add16(W::sub16(W::add16(s, dwHi), swHi), carry), borrow);
    }
};

template <class V, bool sixteenBits>
void merge16Walk(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                 std::int32_t maximum, int bits)
{
    const Blend16<V, sixteenBits> blend(maximum, bits);
    const Blend16<U8x16, sixteenBits> blendNarrow(maximum, bits);
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch, mask += maskPitch) {
        const auto block = [&](std::int32_t x) { prefetchAhead(dst, src, mask, x); };
        const auto step = [&]<class W, int n>(std::int32_t x) {
            typename W::Vec r[n];
            for (int k = 0; k < n; ++k) {
                const std::int32_t at = x + k * W::lanes;
                if constexpr (sizeof(typename W::Vec) == sizeof(typename V::Vec))
                    r[k] = blend(W::load(dst + at), W::load(src + at), W::load(mask + at));
                else
                    r[k] = blendNarrow(W::load(dst + at), W::load(src + at), W::load(mask + at));
            }
            for (int k = 0; k < n; ++k) W::store(dst + x + k * W::lanes, r[k]);
        };
        acrossRow<V>(width * 2, block, step);
    }
}

// The width is a multiple of 4 samples (8 bytes): the byte walk ends with its 8-byte
// step where it must.
template <class V>
void merge16Rows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                 std::int32_t maximum)
{
    int bits = 1;
    while (bits < 16 && (1 << bits) <= maximum) ++bits;
    if (bits == 16) merge16Walk<V, true>(dst, dstPitch, src, srcPitch, mask, maskPitch, width, height, maximum, bits);
    else merge16Walk<V, false>(dst, dstPitch, src, srcPitch, mask, maskPitch, width, height, maximum, bits);
    V::leave();
}

template <class V>
constexpr MergeImplementation makeMerge16()
{
    return {{&merge16Rows<V>, 8}, {&merge16Rows<V>, 4}};
}

} // namespace
} // namespace om::kernels
