// The floating-point convolution's rows in float lanes, for coefficient lists whose
// sums are exact in single precision (convolution_float_exact.h): eight columns at a
// time, each column's sum on its own lane, so the sums equal the double-precision
// ones. This file is compiled with -mavx2 and without FMA, so no multiply and add is
// ever fused. Everything here has internal linkage or is called through the row
// operations only.

#include <immintrin.h>

#include <cstdint>

#include "kernels/edge/convolution.h"

namespace om::kernels::convolution::avx2 {

namespace {

using u8 = std::uint8_t;
using i32 = std::int32_t;

inline __m256 samples8(const u8* p)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Eight results (0..255 in 32-bit lanes) to eight bytes.
inline void storeBytes(u8* dst, __m256i r)
{
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(words, words));
}

// Sixteen results (0..255 in 32-bit lanes, eight in each) to sixteen bytes.
inline void storeBytes16(u8* dst, __m256i a, __m256i b)
{
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
}

// The rounding step in single precision, as roundedByteInFloat: max and min return
// their second operand when the first is not a number.
inline __m256i roundInFloat(__m256 a, __m256 r)
{
    __m256 t = _mm256_add_ps(_mm256_mul_ps(a, r), _mm256_set1_ps(0.5f));
    t = _mm256_min_ps(_mm256_max_ps(t, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(t);
}

// The filter's rounding in double precision on four lanes: v = A x (1 / Df); v + 0.5,
// 255 where v > 255, 0 where v is below 0 or not a number; truncated.
inline __m128i roundInDouble4(__m128 a, __m256d reciprocal)
{
    const __m256d v = _mm256_mul_pd(_mm256_cvtps_pd(a), reciprocal);
    __m256d t = _mm256_add_pd(v, _mm256_set1_pd(0.5));
    const __m256d top = _mm256_set1_pd(255.0);
    t = _mm256_blendv_pd(t, top, _mm256_cmp_pd(v, top, _CMP_GT_OQ));
    t = _mm256_and_pd(t, _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_GE_OQ));
    return _mm256_cvttpd_epi32(t);
}

inline __m256i roundInDouble(__m256 a, __m256d reciprocal)
{
    return _mm256_set_m128i(roundInDouble4(_mm256_extractf128_ps(a, 1), reciprocal),
                            roundInDouble4(_mm256_castps256_ps128(a), reciprocal));
}

// The same steps for one column, for the columns after the last group of eight.
inline u8 roundOne(float a, const ExactFloatPlan& plan)
{
    if (plan.finalInFloat) {
        float t = a * plan.reciprocalFloat + 0.5f;
        t = t > 0.0f ? t : 0.0f;
        t = t < 255.0f ? t : 255.0f;
        return static_cast<u8>(static_cast<i32>(t));
    }
    const double v = static_cast<double>(a) * plan.reciprocal;
    double t = v + 0.5;
    t = v > 255.0 ? 255.0 : t;
    t = v >= 0.0 ? t : 0.0;
    return static_cast<u8>(static_cast<i32>(t));
}

// N > 0: a fixed count, unrolled with the coefficients in registers; N = 0: any count.
template <bool inFloat, int N>
void verticalRows(u8* dst, const float* const* rows, const float* v, i32 count, i32 width, const ExactFloatPlan& plan)
{
    const i32 n = N > 0 ? N : count;
    const __m256 r = _mm256_set1_ps(plan.reciprocalFloat);
    const __m256d reciprocal = _mm256_set1_pd(plan.reciprocal);
    __m256 c[N > 0 ? N : 1];
    for (int i = 0; i < (N > 0 ? N : 1); ++i) c[i] = _mm256_set1_ps(v[i]);
    const auto coefficient = [&](i32 i) { return N > 0 ? c[i] : _mm256_set1_ps(v[i]); };
    const auto sum8 = [&](i32 at) {
        __m256 a = _mm256_mul_ps(coefficient(0), _mm256_loadu_ps(rows[0] + at));
        for (i32 i = 1; i < n; ++i) a = _mm256_add_ps(a, _mm256_mul_ps(coefficient(i), _mm256_loadu_ps(rows[i] + at)));
        return inFloat ? roundInFloat(a, r) : roundInDouble(a, reciprocal);
    };
    i32 x = 0;
    for (; x + 16 <= width; x += 16) storeBytes16(dst + x, sum8(x), sum8(x + 8));
    for (; x + 8 <= width; x += 8) storeBytes(dst + x, sum8(x));
    for (; x < width; ++x) {
        float a = v[0] * rows[0][x];
        for (i32 i = 1; i < n; ++i) a += v[i] * rows[i][x];
        dst[x] = roundOne(a, plan);
    }
}

template <bool inFloat>
void verticalAnyCount(u8* dst, const float* const* rows, const float* v, i32 count, i32 width,
                      const ExactFloatPlan& plan)
{
    switch (count) {
    case 1: return verticalRows<inFloat, 1>(dst, rows, v, count, width, plan);
    case 2: return verticalRows<inFloat, 2>(dst, rows, v, count, width, plan);
    case 3: return verticalRows<inFloat, 3>(dst, rows, v, count, width, plan);
    case 4: return verticalRows<inFloat, 4>(dst, rows, v, count, width, plan);
    case 5: return verticalRows<inFloat, 5>(dst, rows, v, count, width, plan);
    default: return verticalRows<inFloat, 0>(dst, rows, v, count, width, plan);
    }
}

// Columns per chunk, and the longest list converted to floats a chunk at a time.
constexpr i32 chunk = 1024;
constexpr i32 maxChunked = 64;

// f[x] = sum over k of h[k] x p[k + x] for x in 0..width-1, with P(i) the float of
// padded sample i: a chunk of the row is converted once rather than once per
// coefficient (longer lists convert as they go).
template <int N>
void horizontalRow(float* f, const u8* padded, const float* h, i32 count, i32 width)
{
    const i32 n = N > 0 ? N : count;
    __m256 c[N > 0 ? N : 1];
    for (int k = 0; k < (N > 0 ? N : 1); ++k) c[k] = _mm256_set1_ps(h[k]);
    const auto coefficient = [&](i32 k) { return N > 0 ? c[k] : _mm256_set1_ps(h[k]); };
    alignas(32) float converted[chunk + maxChunked];
    for (i32 x0 = 0; x0 < width; x0 += chunk) {
        const i32 columns = width - x0 < chunk ? width - x0 : chunk;
        const u8* q = padded + x0;
        const bool chunked = n <= maxChunked;
        if (chunked) {
            // The columns' reach: columns + n - 1 samples, all inside the padded row.
            const i32 reach = columns + n - 1;
            i32 i = 0;
            for (; i + 8 <= reach; i += 8) _mm256_store_ps(converted + i, samples8(q + i));
            for (; i < reach; ++i) converted[i] = static_cast<float>(q[i]);
        }
        const auto at = [&](i32 i) { return chunked ? _mm256_loadu_ps(converted + i) : samples8(q + i); };
        float* out = f + x0;
        i32 x = 0;
        // The group of eight at x reaches samples x to x + n + 6 of the chunk.
        for (; x + 8 <= columns; x += 8) {
            __m256 s = _mm256_mul_ps(coefficient(0), at(x));
            for (i32 k = 1; k < n; ++k) s = _mm256_add_ps(s, _mm256_mul_ps(coefficient(k), at(x + k)));
            _mm256_storeu_ps(out + x, s);
        }
        for (; x < columns; ++x) {
            float s = h[0] * q[x];
            for (i32 k = 1; k < n; ++k) s += h[k] * q[x + k];
            out[x] = s;
        }
    }
}

} // namespace

void horizontalFloatExact(float* f, const u8* padded, const float* h, i32 count, i32 width)
{
    switch (count) {
    case 1: horizontalRow<1>(f, padded, h, count, width); break;
    case 2: horizontalRow<2>(f, padded, h, count, width); break;
    case 3: horizontalRow<3>(f, padded, h, count, width); break;
    case 4: horizontalRow<4>(f, padded, h, count, width); break;
    case 5: horizontalRow<5>(f, padded, h, count, width); break;
    default: horizontalRow<0>(f, padded, h, count, width); break;
    }
    _mm256_zeroupper();
}

void verticalFloatExact(u8* dst, const float* const* rows, const float* v, i32 count, i32 width,
                        const ExactFloatPlan& plan)
{
    if (plan.finalInFloat) verticalAnyCount<true>(dst, rows, v, count, width, plan);
    else verticalAnyCount<false>(dst, rows, v, count, width, plan);
    _mm256_zeroupper();
}

} // namespace om::kernels::convolution::avx2
