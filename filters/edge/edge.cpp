#include "filters/edge/edge.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "expression/tokenizer.h"
#include "filters/edge/map_thresholds.h"
#include "plugin/debug_log.h"

#if defined(__x86_64__) || defined(_M_X64)
#include "kernels/edge/edge_simd.h"
#endif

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

// The low 16 bits of a number truncated toward zero; a value that is no number (an
// operator word such as "/" reads as not-a-number) or is infinite has none and gives 0.
std::int16_t low16(double v)
{
    if (!std::isfinite(v)) return 0;
    double r = std::fmod(std::trunc(v), 65536.0); // exact for every double
    if (r < 0) r += 65536.0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(r));
}

template <bool optimisedRule>
void sobel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height)
{
    neighbourhood<optimisedRule>(dst, dstPitch, src, srcPitch, t1, t2, width, height,
                  [](int, int t, int, int l, int, int r, int, int b, int) { return magnitude((r + b) - (l + t), 1); });
}

template <bool optimisedRule>
void roberts(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height)
{
    neighbourhood<optimisedRule>(dst, dstPitch, src, srcPitch, t1, t2, width, height,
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
                 const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                 std::int32_t height)
{
    // 16-bit coefficients times bytes: |sum| < 9 x 32768 x 255 < 2^27, exact in 32 bits.
    const std::int32_t c0 = matrix[0], c1 = matrix[1], c2 = matrix[2], c3 = matrix[3], c4 = matrix[4],
                       c5 = matrix[5], c6 = matrix[6], c7 = matrix[7], c8 = matrix[8];
    const Divider divide(matrix[9]);
    neighbourhood<optimisedRule>(dst, dstPitch, src, srcPitch, t1, t2, width, height,
                  [&](int tl, int t, int tr, int l, int z, int r, int bl, int b, int br) {
                      return divide(c0 * tl + c1 * t + c2 * tr + c3 * l + c4 * z + c5 * r + c6 * bl + c7 * b +
                                    c8 * br);
                  });
}

} // namespace

#define OM_EDGE_KERNEL(name)                                                                                    \
    void name##Plain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch, \
                     const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,           \
                     std::int32_t height)                                                                      \
    {                                                                                                          \
        name<false>(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height);                              \
    }                                                                                                          \
    void name##OptimisedRule(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,                \
                             std::int32_t srcPitch, const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, \
                             std::int32_t width, std::int32_t height)                                          \
    {                                                                                                          \
        name<true>(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height);                               \
    }
OM_EDGE_KERNEL(sobel)
OM_EDGE_KERNEL(roberts)
OM_EDGE_KERNEL(laplace)
OM_EDGE_KERNEL(custom)
#undef OM_EDGE_KERNEL

bool readCustomMatrix(std::string_view text, std::int16_t matrix[10])
{
    Tokenizer tokenizer = makeOperatorTokenizer();
    tokenizer.split(text, " ");
    const std::vector<Token>& words = tokenizer.tokens();
    for (int i = 0; i < 10; ++i) matrix[i] = 0;
    if (words.size() < 9) return false;
    std::int16_t sum = 0; // signed 16-bit, wrapping like the coefficients
    for (int i = 0; i < 9; ++i) {
        matrix[i] = low16(tokenValue(words[static_cast<std::size_t>(i)]));
        const std::int32_t c = matrix[i];
        sum = static_cast<std::int16_t>(sum + static_cast<std::int16_t>(c < 0 ? -c : c));
    }
    std::int16_t normalize = sum;
    if (words.size() >= 10) {
        normalize = low16(tokenValue(words[9]));
    } else if (sum < 128) {
        // The smallest power of two above the sum (a negative wrapped sum gives 1).
        normalize = 1;
        while (normalize <= sum) normalize = static_cast<std::int16_t>(normalize * 2);
    }
    matrix[9] = normalize == 0 ? std::int16_t{1} : normalize;
    return true;
}

int optimisedCustomShift(std::int16_t normalize)
{
    for (int k = 0; k <= 6; ++k)
        if (normalize == (1 << k)) return k;
    return -1;
}

Signature Edge::signature()
{
    Signature s{positionalClip(),
                Parameter(ParamValue::ofString("sobel"), "mode"),
                Parameter(ParamValue::ofInt(10), "thY1"),
                Parameter(ParamValue::ofInt(10), "thY2"),
                Parameter(ParamValue::ofInt(10), "thC1"),
                Parameter(ParamValue::ofInt(10), "thC2")};
    appendCommonParameters(s);
    return s;
}

Edge::Edge(const Parameters& parameters) : PlaneFilter(parameters)
{
    thY1 = clampByte(parameters.get("thY1").intValue());
    thY2 = clampByte(parameters.get("thY2").intValue());
    thC1 = clampByte(parameters.get("thC1").intValue());
    thC2 = clampByte(parameters.get("thC2").intValue());

    struct Detector {
        const char* name;
        EdgeKernel plain;
        EdgeKernel optimised;
    };
    // Where the optimised kernels are not built, plain code with their threshold rule
    // takes their place, so that the variants, and so the bytes, depend on the
    // processor and the flags only.
    struct Optimised {
        EdgeKernel sobel, roberts, laplace, custom;
    };
#if defined(__x86_64__) || defined(_M_X64)
    const kernels::EdgeImplementation& simd = kernels::edgeBest();
    const Optimised optimised{simd.sobel, simd.roberts, simd.laplace, simd.custom};
#else
    const Optimised optimised{&sobelOptimisedRule, &robertsOptimisedRule, &laplaceOptimisedRule, &customOptimisedRule};
#endif
    const Detector detectors[] = {{"sobel", &sobelPlain, optimised.sobel},
                                  {"roberts", &robertsPlain, optimised.roberts},
                                  {"laplace", &laplacePlain, optimised.laplace}};

    const std::string mode = parameters.get("mode").stringValue();
    for (const Detector& d : detectors) {
        if (mode != d.name) continue;
        debugLog(2, "Edge : using %s detector", d.name);
        addKernel<EdgeKernel>(d.plain, 0, Constraint::requirement(0));
        addKernel<EdgeKernel>(d.optimised, 1, Constraint::requirement(CpuMmx, 8));
        return;
    }

    debugLog(2, "Edge : using custom detector");
    if (!readCustomMatrix(mode, matrix_)) {
        setError("Edge : unvalid custom detector");
        return;
    }
    const std::int16_t* m = matrix_;
    debugLog(2, "Edge : %3i %3i %3i\n       %3i %3i %3i\n       %3i %3i %3i\nnormalize: %3i", m[0], m[1], m[2], m[3],
             m[4], m[5], m[6], m[7], m[8], m[9]);
#if defined(__x86_64__) || defined(_M_X64)
    // The plain variant in its vector implementation (the same bytes).
    addKernel<EdgeKernel>(simd.customPlain, 0, Constraint::requirement(0));
#else
    addKernel<EdgeKernel>(&customPlain, 0, Constraint::requirement(0));
#endif
    if (optimisedCustomShift(matrix_[9]) >= 0)
        addKernel<EdgeKernel>(optimised.custom, 1, Constraint::requirement(CpuMmx, 8));
}

void Edge::processPlane(int plane, Kernel k, const Plane& dst, const SourcePlane& src, const SourcePlane&,
                        const SourcePlane&, std::int32_t width, std::int32_t height)
{
    if (!src.pointer) return; // the layout always provides the source frame
    const std::int32_t t1 = plane == 0 ? thY1 : thC1, t2 = plane == 0 ? thY2 : thC2;
    kernelAs<EdgeKernel>(k)(dst.pointer, dst.pitch, src.pointer, src.pitch, matrix_, t1, t2, width, height);
}

} // namespace om
