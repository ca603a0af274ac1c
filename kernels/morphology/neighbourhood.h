#pragma once
// The plain kernels' common walk over a rectangle. The first and last rows get
// themselves as the missing row above or below, and the first and last columns
// themselves as the missing column, so nothing outside the rectangle is read; the
// columns between have no test per sample, so the compiler vectorises them.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace om::morphology {

// Rule::at(a, c, b, l, x, r, t): the result for column x of row c, with a the row
// above and b the row below (clamped), l and r the columns left and right of x
// (clamped), t the threshold.
template <class Rule, class Sample>
inline void row(Sample* d, const Sample* a, const Sample* c, const Sample* b, std::int32_t t, std::int32_t width)
{
    if (width == 1) {
        d[0] = Rule::at(a, c, b, 0, 0, 0, t);
        return;
    }
    d[0] = Rule::at(a, c, b, 0, 0, 1, t);
    for (std::int32_t x = 1; x < width - 1; ++x) d[x] = Rule::at(a, c, b, x - 1, x, x + 1, t);
    d[width - 1] = Rule::at(a, c, b, width - 2, width - 1, width - 1, t);
}

// Pitches are in bytes; Sample is the plane's sample type (8 or 16 bits).
template <class Rule, class Sample = std::uint8_t>
inline void rectangle(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t t, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* c = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
        const std::uint8_t* a = y > 0 ? c - srcPitch : c;
        const std::uint8_t* b = y + 1 < height ? c + srcPitch : c;
        row<Rule>(reinterpret_cast<Sample*>(dst + static_cast<std::ptrdiff_t>(y) * dstPitch),
                  reinterpret_cast<const Sample*>(a), reinterpret_cast<const Sample*>(c),
                  reinterpret_cast<const Sample*>(b), t, width);
    }
}

// Expand: the largest value, at most t above the centre.
struct Largest {
    static std::uint8_t combine(std::uint8_t p, std::uint8_t q) { return std::max(p, q); }
    // Signed 16-bit bounds: v + t reaches 510 and v - t -255, and narrow types keep
    // the vectors wide (SSE2 has a signed 16-bit minimum and maximum, not unsigned).
    static std::uint8_t limit(std::uint8_t extreme, std::uint8_t v, std::int32_t t)
    {
        const std::int16_t bound = static_cast<std::int16_t>(v + t);
        return static_cast<std::uint8_t>(extreme < bound ? extreme : bound);
    }
};

// Inpand: the smallest value, at most t below the centre.
struct Smallest {
    static std::uint8_t combine(std::uint8_t p, std::uint8_t q) { return std::min(p, q); }
    static std::uint8_t limit(std::uint8_t extreme, std::uint8_t v, std::int32_t t)
    {
        const std::int16_t bound = static_cast<std::int16_t>(v - t);
        return static_cast<std::uint8_t>(extreme > bound ? extreme : bound);
    }
};

template <class Op>
struct SquareRule {
    static std::uint8_t at(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b, std::int32_t l,
                           std::int32_t x, std::int32_t r, std::int32_t t)
    {
        const std::uint8_t above = Op::combine(Op::combine(a[l], a[x]), a[r]);
        const std::uint8_t middle = Op::combine(Op::combine(c[l], c[x]), c[r]);
        const std::uint8_t below = Op::combine(Op::combine(b[l], b[x]), b[r]);
        return Op::limit(Op::combine(Op::combine(above, middle), below), c[x], t);
    }
};

template <class Op>
struct HorizontalRule {
    static std::uint8_t at(const std::uint8_t*, const std::uint8_t* c, const std::uint8_t*, std::int32_t l,
                           std::int32_t x, std::int32_t r, std::int32_t t)
    {
        return Op::limit(Op::combine(Op::combine(c[l], c[x]), c[r]), c[x], t);
    }
};

template <class Op>
struct VerticalRule {
    static std::uint8_t at(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b, std::int32_t,
                           std::int32_t x, std::int32_t, std::int32_t t)
    {
        return Op::limit(Op::combine(Op::combine(a[x], c[x]), b[x]), c[x], t);
    }
};

template <class Op>
struct BothRule {
    static std::uint8_t at(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b, std::int32_t l,
                           std::int32_t x, std::int32_t r, std::int32_t t)
    {
        const std::uint8_t across = Op::combine(Op::combine(c[l], c[x]), c[r]);
        return Op::limit(Op::combine(Op::combine(a[x], across), b[x]), c[x], t);
    }
};

// Inflate and deflate: the average of the eight neighbours on one side of the centre,
// a neighbour position outside the rectangle counting as the sample that stands in
// for it.
//
// The sum is taken of the excesses beyond the centre, e = n - v for inflate (v - n for
// deflate), clipped at 0: a neighbour not counted adds 0, and a neighbour counts exactly
// when its excess is not 0. With E the excesses' sum and k the count, the average rounded
// down is v + floor(E / k) for inflate and v - ceil(E / k) for deflate, and the threshold
// limits that quotient alone. An empty count leaves E = 0 and the result v without a case
// of its own. Everything is a select, a saturating subtraction or a lane of 8 or 16 bits,
// so the compiler vectorises it at full width.

// floor(e / k) for k = 1..8 and e <= 255 k + 7; 0 for k = 0, whatever e. The quotient is
// the high half of 2e x m with m = ceil(32768 / k): 2e x m / 65536 = e / k + e d / 32768 k
// with d = m k - 32768 <= 6, and e d <= 2047 x 6 < 32768 keeps the error term below 1 / k,
// while a quotient e / k that is not an integer lies at least 1 / k below the next integer.
// 2e <= 4094 fits 16 bits, and so does every m (32768 for k = 1).
//
// m is chosen per lane by masks on k, in bytes (its high and low halves, one comparison
// each for both): conditionals would become a table, and 16-bit masks cost twice as much.
inline std::uint16_t quotient(std::uint16_t e, std::uint8_t k)
{
    const auto when = [k](std::uint8_t count, std::uint8_t value) {
        return static_cast<std::uint8_t>(-static_cast<std::uint8_t>(k == count) & value);
    };
    const std::uint8_t high = static_cast<std::uint8_t>(when(1, 0x80) | when(2, 0x40) | when(3, 0x2A) |
                                                        when(4, 0x20) | when(5, 0x19) | when(6, 0x15) |
                                                        when(7, 0x12) | when(8, 0x10));
    const std::uint8_t low = static_cast<std::uint8_t>(when(3, 0xAB) | when(5, 0x9A) | when(6, 0x56) | when(7, 0x4A));
    const std::uint16_t m = static_cast<std::uint16_t>(high << 8 | low);
    const std::uint16_t twice = static_cast<std::uint16_t>(e << 1);
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(twice) * m) >> 16);
}

template <class Side>
struct AverageRule {
    static std::uint8_t at(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b, std::int32_t l,
                           std::int32_t x, std::int32_t r, std::int32_t t)
    {
        const std::uint8_t v = c[x];
        std::uint16_t sum = 0;
        std::uint8_t count = 0;
        const auto take = [&](std::uint8_t n) {
            const std::uint8_t e = Side::excess(n, v);
            sum = static_cast<std::uint16_t>(sum + e);
            count = static_cast<std::uint8_t>(count + std::min<std::uint8_t>(e, 1));
        };
        take(a[l]), take(a[x]), take(a[r]), take(c[l]), take(c[r]), take(b[l]), take(b[x]), take(b[r]);
        // q <= 255 (an average lies within its terms' range), so the limit fits 8 bits.
        const std::uint8_t q = static_cast<std::uint8_t>(quotient(Side::dividend(sum, count), count));
        return Side::apply(v, std::min(q, static_cast<std::uint8_t>(t)));
    }
};

// t is at most 255 here; the kernels clamp it.
struct Brighter {
    static std::uint8_t excess(std::uint8_t n, std::uint8_t v) { return static_cast<std::uint8_t>(std::max(n, v) - v); }
    static std::uint16_t dividend(std::uint16_t sum, std::uint8_t) { return sum; }
    static std::uint8_t apply(std::uint8_t v, std::uint8_t move) { return static_cast<std::uint8_t>(v + move); }
};

struct Darker {
    static std::uint8_t excess(std::uint8_t n, std::uint8_t v) { return static_cast<std::uint8_t>(v - std::min(n, v)); }
    // Rounds the quotient up: ceil(E / k) = floor((E + k - 1) / k). For k = 0 the value
    // wraps, harmlessly, since quotient() then multiplies it by 0.
    static std::uint16_t dividend(std::uint16_t sum, std::uint8_t k) { return static_cast<std::uint16_t>(sum + k - 1); }
    static std::uint8_t apply(std::uint8_t v, std::uint8_t move) { return static_cast<std::uint8_t>(v - move); }
};

} // namespace om::morphology
