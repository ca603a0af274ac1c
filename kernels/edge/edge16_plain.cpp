#include <cstddef>

#include "kernels/edge/edge.h"

namespace om {

namespace {

using Sample = std::uint16_t;

// The 8-bit plain kernels' walk and rules on 16-bit samples: each magnitude mapped to
// 0 (at or below t1), the depth's full mask (above t2) or itself, by the plain rule or
// the optimised one (two independent comparisons). Thresholds outside the depth's range
// act as its ends.
template <bool optimisedRule, class Op>
void neighbourhood16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                     std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height, std::int32_t maximum,
                     const Op& op)
{
    if (width <= 0 || height <= 0) return;
    const auto clampT = [](std::int32_t t) { return t < 0 ? 0 : t > 65535 ? 65535 : t; };
    const std::int32_t lo = clampT(t1), hi = clampT(t2), full = maximum;
    const auto map = [&](std::int32_t m) -> Sample {
        if constexpr (optimisedRule) {
            const bool p = m > lo, q = m > hi;
            return static_cast<Sample>(p && q ? full : p != q ? m : 0);
        } else {
            return static_cast<Sample>(m <= lo ? 0 : m > hi ? full : m);
        }
    };
    for (std::int32_t y = 0; y < height; ++y) {
        const auto* c = reinterpret_cast<const Sample*>(src + static_cast<std::ptrdiff_t>(y) * srcPitch);
        const auto* a = y > 0 ? reinterpret_cast<const Sample*>(reinterpret_cast<const std::uint8_t*>(c) - srcPitch) : c;
        const auto* b =
            y + 1 < height ? reinterpret_cast<const Sample*>(reinterpret_cast<const std::uint8_t*>(c) + srcPitch) : c;
        auto* d = reinterpret_cast<Sample*>(dst + static_cast<std::ptrdiff_t>(y) * dstPitch);
        if (width == 1) {
            d[0] = map(op(a[0], a[0], a[0], c[0], c[0], c[0], b[0], b[0], b[0]));
            continue;
        }
        d[0] = map(op(a[0], a[0], a[1], c[0], c[0], c[1], b[0], b[0], b[1]));
        for (std::int32_t x = 1; x + 1 < width; ++x)
            d[x] = map(op(a[x - 1], a[x], a[x + 1], c[x - 1], c[x], c[x + 1], b[x - 1], b[x], b[x + 1]));
        const std::int32_t e = width - 1;
        d[e] = map(op(a[e - 1], a[e], a[e], c[e - 1], c[e], c[e], b[e - 1], b[e], b[e]));
    }
}

// Sums of 16-bit samples with small weights fit 32 bits (8 x 65535 x 2 < 2^21).
inline std::int32_t magnitude(std::int32_t v, int shift) { return (v < 0 ? -v : v) >> shift; }

template <bool optimisedRule>
void sobel16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
             const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height,
             std::int32_t maximum)
{
    neighbourhood16<optimisedRule>(dst, dstPitch, src, srcPitch, t1, t2, width, height, maximum,
                                   [](std::int32_t, std::int32_t t, std::int32_t, std::int32_t l, std::int32_t,
                                      std::int32_t r, std::int32_t, std::int32_t b,
                                      std::int32_t) { return magnitude((r + b) - (l + t), 1); });
}

template <bool optimisedRule>
void roberts16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
               const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height,
               std::int32_t maximum)
{
    neighbourhood16<optimisedRule>(dst, dstPitch, src, srcPitch, t1, t2, width, height, maximum,
                                   [](std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t z,
                                      std::int32_t r, std::int32_t, std::int32_t b,
                                      std::int32_t) { return magnitude(2 * z - r - b, 1); });
}

template <bool optimisedRule>
void laplace16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
               const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height,
               std::int32_t maximum)
{
    neighbourhood16<optimisedRule>(
        dst, dstPitch, src, srcPitch, t1, t2, width, height, maximum,
        [](std::int32_t tl, std::int32_t t, std::int32_t tr, std::int32_t l, std::int32_t z, std::int32_t r,
           std::int32_t bl, std::int32_t b, std::int32_t br) {
            return magnitude(8 * z - (tl + t + tr + l + r + bl + b + br), 3);
        });
}

// |sum| / |normalize| limited to the maximum. The sum of 16-bit coefficients times
// 16-bit samples reaches 9 x 32768 x 65535 < 2^35: 64-bit sums; the quotient is taken
// in double, exact here (the dividend is below 2^53 and a quotient that is not an
// integer lies at least 1 / 32768 below the next one, far beyond the rounding).
template <bool optimisedRule>
void custom16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
              const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height,
              std::int32_t maximum)
{
    const std::int64_t c0 = matrix[0], c1 = matrix[1], c2 = matrix[2], c3 = matrix[3], c4 = matrix[4],
                       c5 = matrix[5], c6 = matrix[6], c7 = matrix[7], c8 = matrix[8];
    const std::int32_t n = matrix[9];
    const double divisor = n == 0 ? 1.0 : n < 0 ? -static_cast<double>(n) : static_cast<double>(n);
    const double limit = static_cast<double>(maximum);
    neighbourhood16<optimisedRule>(
        dst, dstPitch, src, srcPitch, t1, t2, width, height, maximum,
        [&](std::int32_t tl, std::int32_t t, std::int32_t tr, std::int32_t l, std::int32_t z, std::int32_t r,
            std::int32_t bl, std::int32_t b, std::int32_t br) {
            const std::int64_t sum = c0 * tl + c1 * t + c2 * tr + c3 * l + c4 * z + c5 * r + c6 * bl + c7 * b + c8 * br;
            const double q = static_cast<double>(sum < 0 ? -sum : sum) / divisor;
            return static_cast<std::int32_t>(q < limit ? q : limit);
        });
}

// The optimised rule's custom kernel keeps the plain rule for a `normalize` the
// vector kernels do not take, as at 8 bits.
void custom16OptimisedRule(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                           const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                           std::int32_t height, std::int32_t maximum)
{
    if (optimisedCustomShift(matrix[9]) >= 0)
        custom16<true>(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height, maximum);
    else
        custom16<false>(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height, maximum);
}

} // namespace

namespace kernels::plain {

constinit const EdgeImplementation edge16{
    {{&sobel16<false>}, {&roberts16<false>}, {&laplace16<false>}, {&custom16<false>}},
    {{&sobel16<true>}, {&roberts16<true>}, {&laplace16<true>}, {&custom16OptimisedRule}}};

} // namespace kernels::plain
} // namespace om
