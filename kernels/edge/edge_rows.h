#pragma once
// The optimised edge kernels, written once over a vector type V and instantiated by
// edge_sse2.cpp and edge_avx2.cpp with their own instruction sets. Everything here
// has internal linkage, so each translation unit keeps the code built with its flags.
//
// V is a vector of the vocabulary in kernels/vector/. Widening and packing both work
// within 128-bit halves, so a pack of the widened halves restores the sample order.

#include <cstdint>
#include <cstring>

#include "kernels/edge/edge.h"
#include "kernels/edge/tap_pairs.h"
#include "kernels/vector/thresholds.h"

namespace om::kernels {
namespace {

template <class V>
typename V::Vec abs16(typename V::Vec v)
{
    return V::max16(v, V::sub16(V::zero(), v));
}

// The nine neighbours of each lane as 16-bit values, for one half of a vector.
template <class V>
struct Nine {
    typename V::Vec tl, t, tr, l, z, r, bl, b, br;
};

// Loads the neighbourhood of the samples at a (row above), c (the row), b (row below)
// and widens it: lo = true for the first half of the lanes.
template <class V, bool lo>
Nine<V> widen(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b)
{
    const auto w = [](typename V::Vec v) { return lo ? V::lo8(v) : V::hi8(v); };
    return {w(V::load(a - 1)), w(V::load(a)), w(V::load(a + 1)), w(V::load(c - 1)), w(V::load(c)),
            w(V::load(c + 1)), w(V::load(b - 1)), w(V::load(b)), w(V::load(b + 1))};
}

// Each detector maps the neighbourhoods of `lanes` samples to their magnitudes (bytes).
// Unused loads vanish once inlined.
template <class V>
struct Sobel {
    static typename V::Vec half(const Nine<V>& n)
    {
        return V::template srli16<1>(abs16<V>(V::sub16(V::add16(n.r, n.b), V::add16(n.l, n.t))));
    }
    typename V::Vec operator()(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b) const
    {
        return V::packus16(half(widen<V, true>(a, c, b)), half(widen<V, false>(a, c, b)));
    }
};

template <class V>
struct Roberts {
    static typename V::Vec half(const Nine<V>& n)
    {
        return V::template srli16<1>(abs16<V>(V::sub16(V::template slli16<1>(n.z), V::add16(n.r, n.b))));
    }
    typename V::Vec operator()(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b) const
    {
        return V::packus16(half(widen<V, true>(a, c, b)), half(widen<V, false>(a, c, b)));
    }
};

template <class V>
struct Laplace {
    static typename V::Vec half(const Nine<V>& n)
    {
        const auto ring = V::add16(V::add16(V::add16(n.tl, n.t), V::add16(n.tr, n.l)),
                                   V::add16(V::add16(n.r, n.bl), V::add16(n.b, n.br)));
        return V::template srli16<3>(abs16<V>(V::sub16(V::template slli16<3>(n.z), ring)));
    }
    typename V::Vec operator()(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b) const
    {
        return V::packus16(half(widen<V, true>(a, c, b)), half(widen<V, false>(a, c, b)));
    }
};

// A custom matrix whose absolute coefficients sum to at most 128: |sum| <= 128 x 255
// fits a signed 16-bit lane, and wrapping partial sums still give the exact total.
template <class V>
struct Custom16 {
    Custom16(const std::int16_t* m, int k) : shift(k)
    {
        for (int i = 0; i < 9; ++i) coefficient[i] = V::set16(m[i]);
    }
    typename V::Vec half(const Nine<V>& n) const
    {
        const typename V::Vec v[9] = {n.tl, n.t, n.tr, n.l, n.z, n.r, n.bl, n.b, n.br};
        auto s = V::mullo16(v[0], coefficient[0]);
        for (int i = 1; i < 9; ++i) s = V::add16(s, V::mullo16(v[i], coefficient[i]));
        return V::srl16(abs16<V>(s), shift);
    }
    typename V::Vec operator()(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b) const
    {
        return V::packus16(half(widen<V, true>(a, c, b)), half(widen<V, false>(a, c, b)));
    }
    typename V::Vec coefficient[9];
    int shift;
};

// Any 16-bit coefficients: sums of products in 32-bit lanes (|sum| < 2^27), pairs of
// taps multiplied and added at once. The quotient saturates to 16 bits, then to 255.
template <class V>
struct Custom32 {
    Custom32(const std::int16_t* m, int k) : shift(k)
    {
        pairTaps<V>(m, pairs);
    }
    // |sum| in 32-bit lanes.
    template <bool lo>
    typename V::Vec magnitude(const Nine<V>& n) const
    {
        const auto il = [](typename V::Vec x, typename V::Vec y) { return lo ? V::lo16(x, y) : V::hi16(x, y); };
        auto s = V::madd(il(n.tl, n.t), pairs[0]);
        s = V::add32(s, V::madd(il(n.tr, n.l), pairs[1]));
        s = V::add32(s, V::madd(il(n.z, n.r), pairs[2]));
        s = V::add32(s, V::madd(il(n.bl, n.b), pairs[3]));
        s = V::add32(s, V::madd(il(n.br, V::zero()), pairs[4]));
        const auto sign = V::template srai32<31>(s);
        return V::sub32(V::xor_(s, sign), sign);
    }
    template <bool lo>
    typename V::Vec quarter(const Nine<V>& n) const
    {
        return V::srl32(magnitude<lo>(n), shift);
    }
    typename V::Vec half(const Nine<V>& n) const { return V::packs32(quarter<true>(n), quarter<false>(n)); }
    typename V::Vec operator()(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b) const
    {
        return V::packus16(half(widen<V, true>(a, c, b)), half(widen<V, false>(a, c, b)));
    }
    typename V::Vec pairs[5]; // (first, second) coefficients in each 32-bit lane
    int shift;
};

// The plain custom kernel's magnitude for any coefficients and any divisor d =
// |normalize| (0 reads as 1): |sum| / d rounded down, limited to 255. The sums are those
// of Custom32; a sum of 256 d or more gives 255 like 256 d - 1 does, so it is limited to
// that first (in single precision: a sum beyond 2^24 may round, but stays above the
// limit). Below 2^23 the limited sum and d are exact floats, and the correctly rounded
// quotient of x < 256 d by d never reaches the next integer: a quotient that is not an
// integer lies at least 1 / d >= 2^-15 below it, more than half a unit of the last
// place (at most 2^-17 below 256). So truncating it gives floor(x / d).
template <class V>
struct CustomDivided {
    CustomDivided(const std::int16_t* m) : sums(m, 0)
    {
        const std::int32_t n = m[9];
        const std::int32_t d = n == 0 ? 1 : n < 0 ? -n : n;
        limit = V::setf(static_cast<float>(256 * d - 1));
        divisor = V::setf(static_cast<float>(d));
    }
    template <bool lo>
    typename V::Vec quarter(const Nine<V>& n) const
    {
        return V::floorDivide(sums.template magnitude<lo>(n), limit, divisor);
    }
    typename V::Vec half(const Nine<V>& n) const { return V::packs32(quarter<true>(n), quarter<false>(n)); }
    typename V::Vec operator()(const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b) const
    {
        return V::packus16(half(widen<V, true>(a, c, b)), half(widen<V, false>(a, c, b)));
    }
    Custom32<V> sums;
    typename V::Float limit, divisor;
};

// Every row: the first and the last block of up to `lanes` samples go through small
// copies of the three rows with the edge sample repeated beyond the region; the blocks
// between load their neighbours in place. Every sample is written once, nothing
// outside the rectangle is read or written. Any width works; the optimised variants
// are chosen for multiples of 8.
template <class V, class Detector, class Thresholds = OptimisedThresholds<V>>
void edgeRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
              const Detector& detect, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return;
    constexpr std::int32_t lanes = V::lanes;
    const Thresholds thresholds(t1, t2);
    std::uint8_t padded[3][lanes + 2] = {};
    std::uint8_t out[lanes];

    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* rows[3];
        rows[1] = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
        rows[0] = y > 0 ? rows[1] - srcPitch : rows[1];
        rows[2] = y + 1 < height ? rows[1] + srcPitch : rows[1];
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;

        const auto edgeBlock = [&](std::int32_t x, std::int32_t n) {
            for (int r = 0; r < 3; ++r) {
                padded[r][0] = rows[r][x > 0 ? x - 1 : 0];
                std::memcpy(&padded[r][1], rows[r] + x, static_cast<std::size_t>(n));
                padded[r][n + 1] = rows[r][x + n < width ? x + n : width - 1];
            }
            V::store(out, thresholds(detect(&padded[0][1], &padded[1][1], &padded[2][1])));
            std::memcpy(d + x, out, static_cast<std::size_t>(n));
        };

        const std::int32_t first = width < lanes ? width : lanes;
        edgeBlock(0, first);
        std::int32_t x = first;
        // In place while the block's right neighbour (x + lanes) is inside the row.
        for (; x + lanes < width; x += lanes)
            V::store(d + x, thresholds(detect(rows[0] + x, rows[1] + x, rows[2] + x)));
        if (x < width) edgeBlock(x, width - x);
    }
}

template <class V>
void sobelKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height,
                 std::int32_t)
{
    edgeRows<V>(dst, dstPitch, src, srcPitch, Sobel<V>{}, t1, t2, width, height);
}

template <class V>
void robertsKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height,
                   std::int32_t)
{
    edgeRows<V>(dst, dstPitch, src, srcPitch, Roberts<V>{}, t1, t2, width, height);
}

template <class V>
void laplaceKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height,
                   std::int32_t)
{
    edgeRows<V>(dst, dstPitch, src, srcPitch, Laplace<V>{}, t1, t2, width, height);
}

template <class V>
void customKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                  std::int32_t height, std::int32_t)
{
    const int shift = optimisedCustomShift(matrix[9]);
    if (shift < 0) {
        // Never added for other divisors; kept defined for any record all the same.
        customPlain(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height, 255);
        return;
    }
    std::int32_t absSum = 0;
    for (int i = 0; i < 9; ++i) absSum += matrix[i] < 0 ? -std::int32_t{matrix[i]} : matrix[i];
    if (absSum <= 128)
        edgeRows<V>(dst, dstPitch, src, srcPitch, Custom16<V>(matrix, shift), t1, t2, width, height);
    else
        edgeRows<V>(dst, dstPitch, src, srcPitch, Custom32<V>(matrix, shift), t1, t2, width, height);
}

// The plain custom kernel, any width and any divisor, with the plain threshold rule.
template <class V>
void customPlainKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                       const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                       std::int32_t height, std::int32_t)
{
    edgeRows<V, CustomDivided<V>, PlainThresholds<V>>(dst, dstPitch, src, srcPitch, CustomDivided<V>(matrix), t1, t2,
                                                      width, height);
}

} // namespace
} // namespace om::kernels
