#include <cstddef>

#include "kernels/clamp.h"
#include "kernels/edge/edge.h"
#include "kernels/map_thresholds.h"

namespace om {

namespace {

template <bool optimisedRule>
std::uint8_t mapBy(std::uint8_t m, std::uint8_t t1, std::uint8_t t2)
{
    return optimisedRule ? mapThresholdsOptimised(m, t1, t2) : mapThresholds(m, t1, t2);
}

// Runs op over every sample with the nine neighbours (tl, t, tr, l, z, r, bl, b, br),
// replicating the region's edge samples, and maps each magnitude by the plain or the
// optimised threshold rule. The first and last columns take their own path so that
// the loop over the middle has no range tests and vectorises.
template <bool optimisedRule, class Op>
void neighbourhood(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height, const Op& op)
{
    if (width <= 0 || height <= 0) return;
    const auto b1 = static_cast<std::uint8_t>(clampByte(t1)), b2 = static_cast<std::uint8_t>(clampByte(t2));
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* c = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
        const std::uint8_t* a = y > 0 ? c - srcPitch : c;
        const std::uint8_t* b = y + 1 < height ? c + srcPitch : c;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        if (width == 1) {
            d[0] = mapBy<optimisedRule>(op(a[0], a[0], a[0], c[0], c[0], c[0], b[0], b[0], b[0]), b1, b2);
            continue;
        }
        d[0] = mapBy<optimisedRule>(op(a[0], a[0], a[1], c[0], c[0], c[1], b[0], b[0], b[1]), b1, b2);
        for (std::int32_t x = 1; x + 1 < width; ++x)
            d[x] = mapBy<optimisedRule>(
                op(a[x - 1], a[x], a[x + 1], c[x - 1], c[x], c[x + 1], b[x - 1], b[x], b[x + 1]), b1, b2);
        const std::int32_t e = width - 1;
        d[e] = mapBy<optimisedRule>(op(a[e - 1], a[e], a[e], c[e - 1], c[e], c[e], b[e - 1], b[e], b[e]), b1, b2);
    }
}

inline std::uint8_t magnitude(int v, int shift)
{
    return static_cast<std::uint8_t>((v < 0 ? -v : v) >> shift);
}

// Division by |normalize| (1 to 32768) of the magnitude, limited to 255, without a
// division per sample. Values of 256 x d or more all give 255, so x is first limited
// to 256d - 1 < 2^23; then with M = floor(2^40 / d) + 1, (x M) >> 40 = floor(x / d):
// the error x (M - 2^40 / d) / 2^40 < 2^-17 stays below 1/d, the smallest gap between
// x / d and the next integer, and x M < 2^64.
struct Divider {
    explicit Divider(std::int16_t normalize)
        : limit(256u * divisor(normalize) - 1u), multiplier((std::uint64_t{1} << 40) / divisor(normalize) + 1u)
    {
    }
    static std::uint32_t divisor(std::int16_t normalize)
    {
        const std::int32_t n = normalize;
        return n == 0 ? 1u : static_cast<std::uint32_t>(n < 0 ? -n : n);
    }
    std::uint8_t operator()(std::int32_t sum) const
    {
        std::uint32_t x = static_cast<std::uint32_t>(sum < 0 ? -sum : sum);
        x = x < limit ? x : limit;
        return static_cast<std::uint8_t>((x * multiplier) >> 40);
    }
    std::uint32_t limit;
    std::uint64_t multiplier;
};

template <bool optimisedRule>
void sobel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
           const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height)
{
    neighbourhood<optimisedRule>(
        dst, dstPitch, src, srcPitch, t1, t2, width, height,
        [](int, int t, int, int l, int, int r, int, int b, int) { return magnitude((r + b) - (l + t), 1); });
}

template <bool optimisedRule>
void roberts(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
             const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height)
{
    neighbourhood<optimisedRule>(
        dst, dstPitch, src, srcPitch, t1, t2, width, height,
        [](int, int, int, int, int z, int r, int, int b, int) { return magnitude(2 * z - r - b, 1); });
}

template <bool optimisedRule>
void laplace(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
             const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height)
{
    neighbourhood<optimisedRule>(dst, dstPitch, src, srcPitch, t1, t2, width, height,
                                 [](int tl, int t, int tr, int l, int z, int r, int bl, int b, int br) {
                                     return magnitude(8 * z - (tl + t + tr + l + r + bl + b + br), 3);
                                 });
}

template <bool optimisedRule>
void custom(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
            const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height)
{
    // 16-bit coefficients times bytes: |sum| < 9 x 32768 x 255 < 2^27, exact in 32 bits.
    const std::int32_t c0 = matrix[0], c1 = matrix[1], c2 = matrix[2], c3 = matrix[3], c4 = matrix[4],
                       c5 = matrix[5], c6 = matrix[6], c7 = matrix[7], c8 = matrix[8];
    const Divider divide(matrix[9]);
    neighbourhood<optimisedRule>(dst, dstPitch, src, srcPitch, t1, t2, width, height,
                                 [&](int tl, int t, int tr, int l, int z, int r, int bl, int b, int br) {
                                     return divide(c0 * tl + c1 * t + c2 * tr + c3 * l + c4 * z + c5 * r + c6 * bl +
                                                   c7 * b + c8 * br);
                                 });
}

} // namespace

void sobelPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                std::int32_t height)
{
    sobel<false>(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height);
}

void robertsPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                  std::int32_t height)
{
    roberts<false>(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height);
}

void laplacePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                  std::int32_t height)
{
    laplace<false>(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height);
}

void customPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                 std::int32_t height)
{
    custom<false>(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height);
}

int optimisedCustomShift(std::int16_t normalize)
{
    for (int k = 0; k <= 6; ++k)
        if (normalize == (1 << k)) return k;
    return -1;
}

namespace kernels::plain {

namespace {

// Like the optimised custom kernels, the plain rule for a `normalize` they do not take.
void customOptimisedRule(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                         const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                         std::int32_t height)
{
    if (optimisedCustomShift(matrix[9]) >= 0)
        custom<true>(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height);
    else
        custom<false>(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height);
}

} // namespace

constinit const EdgeImplementation edge{
    {{&sobelPlain}, {&robertsPlain}, {&laplacePlain}, {&customPlain}},
    {{&sobel<true>}, {&roberts<true>}, {&laplace<true>}, {&customOptimisedRule}}};

} // namespace kernels::plain
} // namespace om
