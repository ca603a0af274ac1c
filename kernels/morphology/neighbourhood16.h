#pragma once
// The plain 16-bit kernels' walk and rules: the walk of neighbourhood.h over 16-bit
// samples, with the rules in 32-bit arithmetic (v + t reaches 2 x 65535).

#include <algorithm>
#include <cstdint>

#include "kernels/morphology/neighbourhood.h"

namespace om::morphology16 {

using Sample = std::uint16_t;

// The bound v + t (v - t) saturated at the 16-bit range changes nothing, since the
// extreme lies within it, and keeps the lanes 16 bits wide: the compiler makes it a
// saturating add (subtract). t is clamped into 0..65535 by the kernels.
struct Largest {
    static Sample combine(Sample p, Sample q) { return std::max(p, q); }
    static Sample limit(Sample extreme, Sample v, std::int32_t t)
    {
        const auto sum = static_cast<Sample>(v + t);
        const Sample bound = sum < v ? Sample{65535} : sum;
        return std::min(extreme, bound);
    }
};

struct Smallest {
    static Sample combine(Sample p, Sample q) { return std::min(p, q); }
    static Sample limit(Sample extreme, Sample v, std::int32_t t)
    {
        const auto bound = static_cast<Sample>(v > t ? v - t : 0);
        return std::max(extreme, bound);
    }
};

template <class Op>
struct SquareRule {
    static Sample at(const Sample* a, const Sample* c, const Sample* b, std::int32_t l, std::int32_t x,
                     std::int32_t r, std::int32_t t)
    {
        const Sample above = Op::combine(Op::combine(a[l], a[x]), a[r]);
        const Sample middle = Op::combine(Op::combine(c[l], c[x]), c[r]);
        const Sample below = Op::combine(Op::combine(b[l], b[x]), b[r]);
        return Op::limit(Op::combine(Op::combine(above, middle), below), c[x], t);
    }
};

template <class Op>
struct HorizontalRule {
    static Sample at(const Sample*, const Sample* c, const Sample*, std::int32_t l, std::int32_t x, std::int32_t r,
                     std::int32_t t)
    {
        return Op::limit(Op::combine(Op::combine(c[l], c[x]), c[r]), c[x], t);
    }
};

template <class Op>
struct VerticalRule {
    static Sample at(const Sample* a, const Sample* c, const Sample* b, std::int32_t, std::int32_t x, std::int32_t,
                     std::int32_t t)
    {
        return Op::limit(Op::combine(Op::combine(a[x], c[x]), b[x]), c[x], t);
    }
};

template <class Op>
struct BothRule {
    static Sample at(const Sample* a, const Sample* c, const Sample* b, std::int32_t l, std::int32_t x,
                     std::int32_t r, std::int32_t t)
    {
        const Sample across = Op::combine(Op::combine(c[l], c[x]), c[r]);
        return Op::limit(Op::combine(Op::combine(a[x], across), b[x]), c[x], t);
    }
};

// Inflate and deflate as at 8 bits: the excesses beyond the centre summed (at most
// 8 x 65535 < 2^19), the count k of neighbours with one, and the centre moved by their
// average (up for inflate, down for deflate), at most t. floor(E / k) is taken in
// single precision, which vectorises: E is exact there, the quotient is rounded by at
// most 2^19 x 2^-24 = 1/32, and a quotient that is not an integer lies at least
// 1/k >= 1/8 below the next one, so truncation gives the floor. k = 0 divides 0 by 1.
// Signed 32-bit conversions (every value is below 2^19): the ones SSE2 has.
inline std::uint32_t quotient(std::uint32_t e, std::uint32_t k)
{
    const auto divisor = static_cast<std::int32_t>(k + (k == 0));
    return static_cast<std::uint32_t>(
        static_cast<std::int32_t>(static_cast<float>(static_cast<std::int32_t>(e)) / static_cast<float>(divisor)));
}

template <class Side>
struct AverageRule {
    static Sample at(const Sample* a, const Sample* c, const Sample* b, std::int32_t l, std::int32_t x,
                     std::int32_t r, std::int32_t t)
    {
        const Sample v = c[x];
        std::uint32_t sum = 0, count = 0;
        const auto take = [&](Sample n) {
            const std::uint32_t e = Side::excess(n, v);
            sum += e;
            count += e != 0;
        };
        take(a[l]), take(a[x]), take(a[r]), take(c[l]), take(c[r]), take(b[l]), take(b[x]), take(b[r]);
        const std::uint32_t q = quotient(Side::dividend(sum, count), count);
        return Side::apply(v, std::min(q, static_cast<std::uint32_t>(t)));
    }
};

struct Brighter {
    static std::uint32_t excess(Sample n, Sample v) { return static_cast<std::uint32_t>(std::max(n, v) - v); }
    static std::uint32_t dividend(std::uint32_t sum, std::uint32_t) { return sum; }
    static Sample apply(Sample v, std::uint32_t move) { return static_cast<Sample>(v + move); }
};

struct Darker {
    static std::uint32_t excess(Sample n, Sample v) { return static_cast<std::uint32_t>(v - std::min(n, v)); }
    // ceil(E / k) = floor((E + k - 1) / k); for k = 0 the sum is 0 and so is the dividend.
    static std::uint32_t dividend(std::uint32_t sum, std::uint32_t k) { return sum + k - (k != 0); }
    static Sample apply(Sample v, std::uint32_t move) { return static_cast<Sample>(v - move); }
};

} // namespace om::morphology16
