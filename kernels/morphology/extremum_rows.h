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

#include <algorithm>
#include <cstdint>

#include "kernels/morphology/morphology.h"
#include "kernels/vector/sse2.h"

namespace om::kernels {
namespace {

// 8-bit samples: their neighbours one byte away.
struct Bytes {
    static constexpr std::int32_t bytes = 1;
    template <class V>
    static typename V::Vec fromLeft(typename V::Vec c) { return V::fromLeft(c); }
    template <class V>
    static typename V::Vec fromRight(typename V::Vec c) { return V::fromRight(c); }
    template <class V>
    static typename V::Vec first() { return V::firstByte(); }
    template <class V>
    static typename V::Vec last() { return V::lastByte(); }
    template <class V>
    static typename V::Vec splat(std::int32_t t) { return V::set8(static_cast<std::uint8_t>(t)); }
};

// 16-bit samples: two bytes away, thresholds in 16-bit lanes.
struct Words {
    static constexpr std::int32_t bytes = 2;
    template <class V>
    static typename V::Vec fromLeft(typename V::Vec c) { return V::fromLeft16(c); }
    template <class V>
    static typename V::Vec fromRight(typename V::Vec c) { return V::fromRight16(c); }
    template <class V>
    static typename V::Vec first() { return V::firstLane16(); }
    template <class V>
    static typename V::Vec last() { return V::lastLane16(); }
    template <class V>
    static typename V::Vec splat(std::int32_t t)
    {
        return V::set16(static_cast<std::int16_t>(t < 0 ? 0 : t > 65535 ? 65535 : t));
    }
};

// Expand: byte maximum, and the result at most t above the centre (saturated, so
// that v + t above 255 does not limit).
struct SquareExpand : Bytes {
    template <class V>
    static typename V::Vec combine(typename V::Vec a, typename V::Vec b) { return V::maxu8(a, b); }
    template <class V>
    static typename V::Vec limit(typename V::Vec extreme, typename V::Vec v, typename V::Vec t)
    {
        return V::minu8(extreme, V::addsu8(v, t));
    }
    // What a position outside the rectangle may hold without changing the result.
    static constexpr bool neutralIsFull = false;
    static constexpr MorphologyKernel plain = &expandSquare;
};

struct SquareInpand : Bytes {
    template <class V>
    static typename V::Vec combine(typename V::Vec a, typename V::Vec b) { return V::minu8(a, b); }
    template <class V>
    static typename V::Vec limit(typename V::Vec extreme, typename V::Vec v, typename V::Vec t)
    {
        return V::maxu8(extreme, V::subsu8(v, t));
    }
    static constexpr bool neutralIsFull = true;
    static constexpr MorphologyKernel plain = &inpandSquare;
};

// The same on 16-bit samples.
struct SquareExpand16 : Words {
    template <class V>
    static typename V::Vec combine(typename V::Vec a, typename V::Vec b) { return V::maxu16(a, b); }
    template <class V>
    static typename V::Vec limit(typename V::Vec extreme, typename V::Vec v, typename V::Vec t)
    {
        return V::minu16(extreme, V::addsu16(v, t));
    }
    static constexpr bool neutralIsFull = false;
    static constexpr MorphologyKernel plain = &expandSquare16;
};

struct SquareInpand16 : Words {
    template <class V>
    static typename V::Vec combine(typename V::Vec a, typename V::Vec b) { return V::minu16(a, b); }
    template <class V>
    static typename V::Vec limit(typename V::Vec extreme, typename V::Vec v, typename V::Vec t)
    {
        return V::maxu16(extreme, V::subsu16(v, t));
    }
    static constexpr bool neutralIsFull = true;
    static constexpr MorphologyKernel plain = &inpandSquare16;
};

template <class V>
struct Constants {
    typename V::Vec threshold;
    typename V::Vec leftEnd;  // ORed into the neighbours shifted in at the row's first sample
    typename V::Vec rightEnd; // and at its last
};

// The horizontal extreme of the vector at p (centre, left and right neighbours); at
// the ends of the row the missing neighbour is the neutral value, which for an
// extreme is the same as the clamped one.
template <class V, class Op, bool atLeft, bool atRight>
inline typename V::Vec across(const std::uint8_t* p, const Constants<V>& k, typename V::Vec& centre)
{
    const typename V::Vec c = V::load(p);
    const typename V::Vec l = atLeft ? V::or_(Op::template fromLeft<V>(c), k.leftEnd) : V::load(p - Op::bytes);
    const typename V::Vec r = atRight ? V::or_(Op::template fromRight<V>(c), k.rightEnd) : V::load(p + Op::bytes);
    centre = c;
    return Op::template combine<V>(Op::template combine<V>(l, c), r);
}

// Output rows y0 to y1 - 1 of the column of vectors at x.
template <class V, class Op, bool atLeft, bool atRight>
inline void columnOfBand(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                         std::int32_t x, std::int32_t y0, std::int32_t y1, std::int32_t height,
                         const Constants<V>& k)
{
    using T = typename V::Vec;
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

// Any width from V::lanes bytes: the last column of vectors ends at the row's end and
// may overlap the one before, which then writes the same bytes twice. The width is in
// samples; the walk in bytes.
template <class V, class Op>
void squareRectangle(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                     std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    const Constants<V> k{Op::template splat<V>(threshold),
                         Op::neutralIsFull ? Op::template first<V>() : V::zero(),
                         Op::neutralIsFull ? Op::template last<V>() : V::zero()};
    const std::int32_t last = width * Op::bytes - V::lanes;
    for (std::int32_t y0 = 0; y0 < height; y0 += bandRows) {
        const std::int32_t y1 = std::min(y0 + bandRows, height);
        if (last == 0) {
            columnOfBand<V, Op, true, true>(dst, dstPitch, src, srcPitch, 0, y0, y1, height, k);
            continue;
        }
        columnOfBand<V, Op, true, false>(dst, dstPitch, src, srcPitch, 0, y0, y1, height, k);
        for (std::int32_t x = V::lanes; x < last; x += V::lanes)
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
    const std::int32_t bytes = width * Op::bytes;
    if (bytes >= U8x16::lanes) squareRectangle<U8x16, Op>(dst, dstPitch, src, srcPitch, threshold, width, height);
    else if (bytes >= U8x8::lanes) squareRectangle<U8x8, Op>(dst, dstPitch, src, srcPitch, threshold, width, height);
    else Op::plain(dst, dstPitch, src, srcPitch, threshold, width, height);
}

} // namespace
} // namespace om::kernels
