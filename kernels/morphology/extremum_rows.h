#pragma once
// The optimised expand and inpand of every neighbourhood, written once over a vector
// type.
//
// Each neighbourhood's extreme is made of two things per source row: the row's
// horizontal extreme (left, centre, right) and its centre. The square takes the three
// rows' horizontal extremes, the plus sign the middle row's with the centres above
// and below, the vertical line the three centres, the horizontal one the middle row's
// horizontal extreme. The rectangle is walked in bands of rows; within a band, each
// column of vectors is walked downwards, so that every row's values are computed once
// and kept in registers for the three output rows that use them: three loads per
// output vector instead of nine, with no line buffer. The band keeps the rows being
// walked in the first-level cache.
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
    static typename V::Vec splat(std::int32_t t)
    {
        return V::set8(static_cast<std::uint8_t>(t < 0 ? 0 : t > 255 ? 255 : t));
    }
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
struct Expand8 : Bytes {
    template <class V>
    static typename V::Vec combine(typename V::Vec a, typename V::Vec b) { return V::maxu8(a, b); }
    template <class V>
    static typename V::Vec limit(typename V::Vec extreme, typename V::Vec v, typename V::Vec t)
    {
        return V::minu8(extreme, V::addsu8(v, t));
    }
    // What a position outside the rectangle may hold without changing the result.
    static constexpr bool neutralIsFull = false;
    // The plain kernels by Neighbourhood, for the rectangles narrower than a vector.
    static constexpr MorphologyKernel plain[4] = {&expandSquare, &expandHorizontal, &expandVertical, &expandBoth};
};

struct Inpand8 : Bytes {
    template <class V>
    static typename V::Vec combine(typename V::Vec a, typename V::Vec b) { return V::minu8(a, b); }
    template <class V>
    static typename V::Vec limit(typename V::Vec extreme, typename V::Vec v, typename V::Vec t)
    {
        return V::maxu8(extreme, V::subsu8(v, t));
    }
    static constexpr bool neutralIsFull = true;
    static constexpr MorphologyKernel plain[4] = {&inpandSquare, &inpandHorizontal, &inpandVertical, &inpandBoth};
};

// The same on 16-bit samples.
struct Expand16 : Words {
    template <class V>
    static typename V::Vec combine(typename V::Vec a, typename V::Vec b) { return V::maxu16(a, b); }
    template <class V>
    static typename V::Vec limit(typename V::Vec extreme, typename V::Vec v, typename V::Vec t)
    {
        return V::minu16(extreme, V::addsu16(v, t));
    }
    static constexpr bool neutralIsFull = false;
    static constexpr MorphologyKernel plain[4] = {&expandSquare16, &expandHorizontal16, &expandVertical16,
                                                  &expandBoth16};
};

struct Inpand16 : Words {
    template <class V>
    static typename V::Vec combine(typename V::Vec a, typename V::Vec b) { return V::minu16(a, b); }
    template <class V>
    static typename V::Vec limit(typename V::Vec extreme, typename V::Vec v, typename V::Vec t)
    {
        return V::maxu16(extreme, V::subsu16(v, t));
    }
    static constexpr bool neutralIsFull = true;
    static constexpr MorphologyKernel plain[4] = {&inpandSquare16, &inpandHorizontal16, &inpandVertical16,
                                                  &inpandBoth16};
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

// One source row's values at a column of vectors: its horizontal extreme and its centre.
template <class V>
struct RowValues {
    typename V::Vec across, centre;
};

template <class V, class Op, bool atLeft, bool atRight>
inline RowValues<V> rowValues(const std::uint8_t* p, const Constants<V>& k)
{
    RowValues<V> r;
    r.across = across<V, Op, atLeft, atRight>(p, k, r.centre);
    return r;
}

// The neighbourhood's extreme from the rows above, at and below the output row.
template <class V, class Op, Neighbourhood shape>
inline typename V::Vec extremeOf(const RowValues<V>& a, const RowValues<V>& m, const RowValues<V>& b)
{
    const auto c = [](typename V::Vec p, typename V::Vec q) { return Op::template combine<V>(p, q); };
    if constexpr (shape == Neighbourhood::Square) return c(c(a.across, m.across), b.across);
    else if constexpr (shape == Neighbourhood::Horizontal) return m.across;
    else if constexpr (shape == Neighbourhood::Vertical) return c(c(a.centre, m.centre), b.centre);
    else return c(c(a.centre, m.across), b.centre);
}

// Output rows y0 to y1 - 1 of the column of vectors at x.
template <class V, class Op, Neighbourhood shape, bool atLeft, bool atRight>
inline void columnOfBand(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                         std::int32_t x, std::int32_t y0, std::int32_t y1, std::int32_t height,
                         const Constants<V>& k)
{
    const std::uint8_t* s = src + x;
    const auto rowAt = [&](std::int32_t y) {
        return rowValues<V, Op, atLeft, atRight>(s + static_cast<std::ptrdiff_t>(y) * srcPitch, k);
    };
    RowValues<V> above = rowAt(y0 > 0 ? y0 - 1 : 0);
    RowValues<V> middle = rowAt(y0);
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y0) * dstPitch + x;
    for (std::int32_t y = y0; y < y1; ++y, d += dstPitch) {
        const RowValues<V> below = rowAt(y + 1 < height ? y + 1 : y);
        V::store(d, Op::template limit<V>(extremeOf<V, Op, shape>(above, middle, below), middle.centre, k.threshold));
        above = middle;
        middle = below;
    }
}

// Measured best at 1920 wide: the ten source rows a band reads stay in the first-level
// cache from one column of vectors to the next.
inline constexpr std::int32_t bandRows = 8;

// Any width from V::lanes bytes: the last column of vectors ends at the row's end and
// may overlap the one before, which then writes the same bytes twice. The width is in
// samples; the walk in bytes.
template <class V, class Op, Neighbourhood shape>
void extremumRectangle(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                       std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    const Constants<V> k{Op::template splat<V>(threshold),
                         Op::neutralIsFull ? Op::template first<V>() : V::zero(),
                         Op::neutralIsFull ? Op::template last<V>() : V::zero()};
    const std::int32_t last = width * Op::bytes - V::lanes;
    for (std::int32_t y0 = 0; y0 < height; y0 += bandRows) {
        const std::int32_t y1 = std::min(y0 + bandRows, height);
        if (last == 0) {
            columnOfBand<V, Op, shape, true, true>(dst, dstPitch, src, srcPitch, 0, y0, y1, height, k);
            continue;
        }
        columnOfBand<V, Op, shape, true, false>(dst, dstPitch, src, srcPitch, 0, y0, y1, height, k);
        for (std::int32_t x = V::lanes; x < last; x += V::lanes)
            columnOfBand<V, Op, shape, false, false>(dst, dstPitch, src, srcPitch, x, y0, y1, height, k);
        columnOfBand<V, Op, shape, false, true>(dst, dstPitch, src, srcPitch, last, y0, y1, height, k);
    }
}

// The whole kernel for the instruction sets up to 16 bytes wide; a wider one puts
// its own vector in front.
template <class Op, Neighbourhood shape>
void extremumNarrow(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return;
    const std::int32_t bytes = width * Op::bytes;
    if (bytes >= U8x16::lanes)
        extremumRectangle<U8x16, Op, shape>(dst, dstPitch, src, srcPitch, threshold, width, height);
    else if (bytes >= U8x8::lanes)
        extremumRectangle<U8x8, Op, shape>(dst, dstPitch, src, srcPitch, threshold, width, height);
    else Op::plain[static_cast<int>(shape)](dst, dstPitch, src, srcPitch, threshold, width, height);
}

// An implementation's entries, every neighbourhood of expand and of inpand, from the
// kernel template K<Op, shape>.
template <template <class, Neighbourhood> class K, class Expand, class Inpand>
constexpr ExtremumImplementation extremumEntries()
{
    using N = Neighbourhood;
    return {{{&K<Expand, N::Square>::run},
             {&K<Expand, N::Horizontal>::run},
             {&K<Expand, N::Vertical>::run},
             {&K<Expand, N::Both>::run}},
            {{&K<Inpand, N::Square>::run},
             {&K<Inpand, N::Horizontal>::run},
             {&K<Inpand, N::Vertical>::run},
             {&K<Inpand, N::Both>::run}}};
}

template <class Op, Neighbourhood shape>
struct Narrow {
    static void run(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    std::int32_t threshold, std::int32_t width, std::int32_t height)
    {
        extremumNarrow<Op, shape>(dst, dstPitch, src, srcPitch, threshold, width, height);
    }
};

} // namespace
} // namespace om::kernels
