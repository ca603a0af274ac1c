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
template <class Rule>
inline void row(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b,
                std::int32_t t, std::int32_t width)
{
    if (width == 1) {
        d[0] = Rule::at(a, c, b, 0, 0, 0, t);
        return;
    }
    d[0] = Rule::at(a, c, b, 0, 0, 1, t);
    for (std::int32_t x = 1; x < width - 1; ++x) d[x] = Rule::at(a, c, b, x - 1, x, x + 1, t);
    d[width - 1] = Rule::at(a, c, b, width - 2, width - 1, width - 1, t);
}

template <class Rule>
inline void rectangle(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t t, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* c = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
        const std::uint8_t* a = y > 0 ? c - srcPitch : c;
        const std::uint8_t* b = y + 1 < height ? c + srcPitch : c;
        row<Rule>(dst + static_cast<std::ptrdiff_t>(y) * dstPitch, a, c, b, t, width);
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
// for it. Side::counts(n, v) says whether neighbour n is counted.
//
// Written for the vectoriser: no conditional but selects, and the narrowest types that
// hold the values (the count in 8 bits, the sum, at most 8 x 255, in 16), since the
// vector width in samples is what decides the speed.
template <class Side>
struct AverageRule {
    static std::uint8_t at(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b, std::int32_t l,
                           std::int32_t x, std::int32_t r, std::int32_t t)
    {
        const std::uint8_t v = c[x];
        std::uint16_t sum = 0;
        std::uint8_t count = 0;
        const auto take = [&](std::uint8_t n) {
            const std::uint8_t counted = Side::counts(n, v) ? 0xFF : 0;
            sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(n & counted));
            count = static_cast<std::uint8_t>(count - counted); // adds 1 when counted
        };
        take(a[l]), take(a[x]), take(a[r]), take(c[l]), take(c[r]), take(b[l]), take(b[x]), take(b[r]);
        // A float quotient vectorises where an integer one does not, and truncating it
        // is the exact floor here: sum <= 2040 and count <= 8, so a quotient that is not
        // an integer lies at least 1/8 below the next one, far beyond float rounding.
        // With nothing counted the sum is 0, the quotient 0 / 1, and the average v.
        const std::uint8_t nothing = count == 0 ? 1 : 0;
        const std::uint8_t divisor = static_cast<std::uint8_t>(count + nothing);
        const float quotient = static_cast<float>(sum) / static_cast<float>(divisor);
        const std::uint16_t average = static_cast<std::uint16_t>(static_cast<std::int32_t>(quotient) + (v & -nothing));
        return Side::limit(average, v, t);
    }
};

struct Brighter {
    static bool counts(std::uint8_t n, std::uint8_t v) { return n > v; }
    static std::uint8_t limit(std::uint16_t average, std::uint8_t v, std::int32_t t)
    {
        const std::int16_t bound = static_cast<std::int16_t>(v + t);
        const std::int16_t a = static_cast<std::int16_t>(average);
        return static_cast<std::uint8_t>(a < bound ? a : bound);
    }
};

struct Darker {
    static bool counts(std::uint8_t n, std::uint8_t v) { return n < v; }
    static std::uint8_t limit(std::uint16_t average, std::uint8_t v, std::int32_t t)
    {
        const std::int16_t bound = static_cast<std::int16_t>(v - t);
        const std::int16_t a = static_cast<std::int16_t>(average);
        return static_cast<std::uint8_t>(a > bound ? a : bound);
    }
};

} // namespace om::morphology
