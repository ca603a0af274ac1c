#pragma once
// The optimised "square" expand and inpand, written once over a vector type.
//
// The 3x3 extreme is the extreme of three horizontal extremes, one per source row.
// The rectangle is walked in bands of rows; within a band, each column of vectors is
// walked downwards, so that every row's horizontal extreme is computed once and kept
// in a register for the three output rows that use it: three loads per output vector
// instead of nine, with no line buffer. The band keeps the rows being walked in the
// first-level cache.
//
// Included by one translation unit per instruction set. Everything here has internal
// linkage, so that the copies compiled for different instruction sets never mix.

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "filters/morphology/expand.h"
#include "filters/morphology/inpand.h"

namespace om::kernels {
namespace {

// Eight samples in the low half of an SSE register, for regions 8 to 15 wide.
struct Vec8 {
    using T = __m128i;
    static constexpr std::int32_t size = 8;
    static T load(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, T v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static T splat(std::int32_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static T max(T a, T b) { return _mm_max_epu8(a, b); }
    static T min(T a, T b) { return _mm_min_epu8(a, b); }
    static T addSaturated(T a, T b) { return _mm_adds_epu8(a, b); }
    static T subtractSaturated(T a, T b) { return _mm_subs_epu8(a, b); }
    static T bitOr(T a, T b) { return _mm_or_si128(a, b); }
    static T zero() { return _mm_setzero_si128(); }
    // Each sample's left neighbour; the first gets 0.
    static T fromLeft(T c) { return _mm_slli_si128(c, 1); }
    // Each sample's right neighbour; the last gets 0 (the upper half of a load is 0).
    static T fromRight(T c) { return _mm_srli_si128(c, 1); }
    static T firstByte() { return _mm_cvtsi32_si128(0xFF); }
    static T lastByte() { return _mm_slli_si128(_mm_cvtsi32_si128(0xFF), 7); }
};

struct Vec16 {
    using T = __m128i;
    static constexpr std::int32_t size = 16;
    static T load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T splat(std::int32_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static T max(T a, T b) { return _mm_max_epu8(a, b); }
    static T min(T a, T b) { return _mm_min_epu8(a, b); }
    static T addSaturated(T a, T b) { return _mm_adds_epu8(a, b); }
    static T subtractSaturated(T a, T b) { return _mm_subs_epu8(a, b); }
    static T bitOr(T a, T b) { return _mm_or_si128(a, b); }
    static T zero() { return _mm_setzero_si128(); }
    static T fromLeft(T c) { return _mm_slli_si128(c, 1); }
    static T fromRight(T c) { return _mm_srli_si128(c, 1); }
    static T firstByte() { return _mm_cvtsi32_si128(0xFF); }
    static T lastByte() { return _mm_slli_si128(_mm_cvtsi32_si128(0xFF), 15); }
};

// Expand: byte maximum, and the result at most t above the centre (saturated, so
// that v + t above 255 does not limit).
struct Largest {
    template <class V>
    static typename V::T combine(typename V::T a, typename V::T b) { return V::max(a, b); }
    template <class V>
    static typename V::T limit(typename V::T extreme, typename V::T v, typename V::T t)
    {
        return V::min(extreme, V::addSaturated(v, t));
    }
    // What a position outside the rectangle may hold without changing the result.
    static constexpr bool neutralIsFull = false;
    static constexpr MorphologyKernel plain = &expandSquare;
};

struct Smallest {
    template <class V>
    static typename V::T combine(typename V::T a, typename V::T b) { return V::min(a, b); }
    template <class V>
    static typename V::T limit(typename V::T extreme, typename V::T v, typename V::T t)
    {
        return V::max(extreme, V::subtractSaturated(v, t));
    }
    static constexpr bool neutralIsFull = true;
    static constexpr MorphologyKernel plain = &inpandSquare;
};

template <class V>
struct Constants {
    typename V::T threshold;
    typename V::T leftEnd;  // ORed into the neighbours shifted in at the row's first sample
    typename V::T rightEnd; // and at its last
};

// The horizontal extreme of the vector at p (centre, left and right neighbours); at
// the ends of the row the missing neighbour is the neutral value, which for an
// extreme is the same as the clamped one.
template <class V, class Op, bool atLeft, bool atRight>
inline typename V::T across(const std::uint8_t* p, const Constants<V>& k, typename V::T& centre)
{
    const typename V::T c = V::load(p);
    const typename V::T l = atLeft ? V::bitOr(V::fromLeft(c), k.leftEnd) : V::load(p - 1);
    const typename V::T r = atRight ? V::bitOr(V::fromRight(c), k.rightEnd) : V::load(p + 1);
    centre = c;
    return Op::template combine<V>(Op::template combine<V>(l, c), r);
}

// Output rows y0 to y1 - 1 of the column of vectors at x.
template <class V, class Op, bool atLeft, bool atRight>
inline void columnOfBand(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                         std::int32_t x, std::int32_t y0, std::int32_t y1, std::int32_t height,
                         const Constants<V>& k)
{
    using T = typename V::T;
    const std::uint8_t* s = src + x;
    const auto rowAt = [&](std::int32_t y) { return s + static_cast<std::ptrdiff_t>(y) * srcPitch; };
    T unused, centre;
    T above = across<V, Op, atLeft, atRight>(rowAt(y0 > 0 ? y0 - 1 : 0), k, unused);
    T middle = across<V, Op, atLeft, atRight>(rowAt(y0), k, centre);
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y0) * dstPitch + x;
    for (std::int32_t y = y0; y < y1; ++y, d += dstPitch) {
        T nextCentre;
        const T below = across<V, Op, atLeft, atRight>(rowAt(y + 1 < height ? y + 1 : y), k, nextCentre);
        const T extreme = Op::template combine<V>(Op::template combine<V>(above, middle), below);
        V::store(d, Op::template limit<V>(extreme, centre, k.threshold));
        above = middle;
        middle = below;
        centre = nextCentre;
    }
}

// Measured best at 1920 wide: the ten source rows a band reads stay in the first-level
// cache from one column of vectors to the next.
inline constexpr std::int32_t bandRows = 8;

// Any width from V::size: the last column of vectors ends at the row's end and may
// overlap the one before, which then writes the same bytes twice.
template <class V, class Op>
void squareRectangle(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                     std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    const Constants<V> k{V::splat(threshold), Op::neutralIsFull ? V::firstByte() : V::zero(),
                         Op::neutralIsFull ? V::lastByte() : V::zero()};
    const std::int32_t last = width - V::size;
    for (std::int32_t y0 = 0; y0 < height; y0 += bandRows) {
        const std::int32_t y1 = std::min(y0 + bandRows, height);
        if (last == 0) {
            columnOfBand<V, Op, true, true>(dst, dstPitch, src, srcPitch, 0, y0, y1, height, k);
            continue;
        }
        columnOfBand<V, Op, true, false>(dst, dstPitch, src, srcPitch, 0, y0, y1, height, k);
        for (std::int32_t x = V::size; x < last; x += V::size)
            columnOfBand<V, Op, false, false>(dst, dstPitch, src, srcPitch, x, y0, y1, height, k);
        columnOfBand<V, Op, false, true>(dst, dstPitch, src, srcPitch, last, y0, y1, height, k);
    }
}

// The whole kernel for the instruction sets up to 16 bytes wide; a wider one puts
// its own vector in front.
template <class Op>
void squareNarrow(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return;
    if (width >= Vec16::size) squareRectangle<Vec16, Op>(dst, dstPitch, src, srcPitch, threshold, width, height);
    else if (width >= Vec8::size) squareRectangle<Vec8, Op>(dst, dstPitch, src, srcPitch, threshold, width, height);
    else Op::plain(dst, dstPitch, src, srcPitch, threshold, width, height);
}

} // namespace
} // namespace om::kernels
