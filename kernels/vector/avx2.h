#pragma once
// The vector vocabulary of kernels/vector/sse2.h for AVX2: bytes in a 256-bit register.
// Widening and packing work within the two 128-bit halves, as the instructions do, so
// that a pack of the widened halves restores the sample order. Internal linkage, like
// the SSE2 vocabulary (which AVX2 files also use for a row's narrow rest).

#include <immintrin.h>

#include <cstdint>

#include "kernels/vector/sse2.h"

namespace om::kernels {
namespace {

struct U8x32 {
    using Vec = __m256i;
    static constexpr std::int32_t lanes = 32;

    static Vec load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(std::uint8_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Vec zero() { return _mm256_setzero_si256(); }
    static Vec set8(std::uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static Vec set16(std::int16_t v) { return _mm256_set1_epi16(v); }
    static Vec set32(std::int32_t v) { return _mm256_set1_epi32(v); }

    static Vec maxu8(Vec a, Vec b) { return _mm256_max_epu8(a, b); }
    static Vec minu8(Vec a, Vec b) { return _mm256_min_epu8(a, b); }
    static Vec addsu8(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }
    static Vec subsu8(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
    static Vec cmpgt8(Vec a, Vec b) { return _mm256_cmpgt_epi8(a, b); }
    static Vec cmpeq8(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static Vec add8(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
    static Vec sub8(Vec a, Vec b) { return _mm256_sub_epi8(a, b); }
    static Vec sumsOf8(Vec v) { return _mm256_sad_epu8(v, _mm256_setzero_si256()); }
    static Vec add64(Vec a, Vec b) { return _mm256_add_epi64(a, b); }
    // The four 64-bit lanes folded into the two of an SSE register.
    static U8x16::Vec fold64(Vec v) { return _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)); }
    static std::uint64_t total64(Vec v) { return U8x16::total64(fold64(v)); }
    // Byte shifts across the two 128-bit halves: the byte that crosses comes from the
    // other half (or is 0 at the vector's end).
    static Vec fromLeft(Vec c) { return _mm256_alignr_epi8(c, _mm256_permute2x128_si256(c, c, 0x08), 15); }
    static Vec fromRight(Vec c) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(c, c, 0x81), c, 1); }
    static Vec firstByte() { return _mm256_setr_epi64x(0xFF, 0, 0, 0); }
    static Vec lastByte() { return _mm256_setr_epi64x(0, 0, 0, static_cast<long long>(0xFF00000000000000ull)); }
    static Vec fromLeft16(Vec c) { return _mm256_alignr_epi8(c, _mm256_permute2x128_si256(c, c, 0x08), 14); }
    static Vec fromRight16(Vec c) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(c, c, 0x81), c, 2); }
    static Vec firstLane16() { return _mm256_setr_epi64x(0xFFFF, 0, 0, 0); }
    static Vec lastLane16() { return _mm256_setr_epi64x(0, 0, 0, static_cast<long long>(0xFFFF000000000000ull)); }

    static Vec lo8(Vec v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static Vec hi8(Vec v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    static Vec interleaveLo8(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
    static Vec interleaveHi8(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
    static Vec mulhiu16(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
    static Vec add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    static Vec sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    static Vec max16(Vec a, Vec b) { return _mm256_max_epi16(a, b); }
    static Vec subsu16(Vec a, Vec b) { return _mm256_subs_epu16(a, b); }
    static Vec addsu16(Vec a, Vec b) { return _mm256_adds_epu16(a, b); }
    static Vec maxu16(Vec a, Vec b) { return _mm256_max_epu16(a, b); }
    static Vec minu16(Vec a, Vec b) { return _mm256_min_epu16(a, b); }
    static Vec cmpeq16(Vec a, Vec b) { return _mm256_cmpeq_epi16(a, b); }
    static Vec mullo16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
    static constexpr bool roundingMultiply = true;
    static Vec mulhrs16(Vec a, Vec b) { return _mm256_mulhrs_epi16(a, b); }
    template <int k>
    static Vec slli16(Vec v) { return _mm256_slli_epi16(v, k); }
    template <int k>
    static Vec srli16(Vec v) { return _mm256_srli_epi16(v, k); }
    static Vec srl16(Vec v, int k) { return _mm256_srl_epi16(v, _mm_cvtsi32_si128(k)); }
    static Vec sll16(Vec v, int k) { return _mm256_sll_epi16(v, _mm_cvtsi32_si128(k)); }
    static Vec cmpgt16(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }
    static Vec packus16(Vec a, Vec b) { return _mm256_packus_epi16(a, b); }

    static Vec lo16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
    static Vec hi16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
    static Vec lo32(Vec a, Vec b) { return _mm256_unpacklo_epi32(a, b); }
    static Vec hi32(Vec a, Vec b) { return _mm256_unpackhi_epi32(a, b); }
    static Vec madd(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
    static Vec add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    static Vec sub32(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
    template <int k>
    static Vec srai32(Vec v) { return _mm256_srai_epi32(v, k); }
    template <int k>
    static Vec srli32(Vec v) { return _mm256_srli_epi32(v, k); }
    template <int k>
    static Vec slli32(Vec v) { return _mm256_slli_epi32(v, k); }
    static Vec srl32(Vec v, int k) { return _mm256_srl_epi32(v, _mm_cvtsi32_si128(k)); }
    static Vec sll32(Vec v, int k) { return _mm256_sll_epi32(v, _mm_cvtsi32_si128(k)); }
    static Vec packs32(Vec a, Vec b) { return _mm256_packs_epi32(a, b); }

    static Vec or_(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec and_(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static Vec xor_(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
    static Vec andnot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
    // For masks of whole bytes (comparison results).
    static Vec select(Vec mask, Vec a, Vec b) { return _mm256_blendv_epi8(b, a, mask); }

    using Float = __m256;
    static Float setf(float v) { return _mm256_set1_ps(v); }
    static Vec floorDivide(Vec x, Float limit, Float divisor)
    {
        return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_min_ps(_mm256_cvtepi32_ps(x), limit), divisor));
    }
    static Vec divide32(Vec x, Vec d)
    {
        return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(x), _mm256_cvtepi32_ps(d)));
    }
    // divide32 for d in 1..8, by a multiply: x times the single-precision 1 / d (looked up
    // by d mod 8), truncated. Each of those reciprocals is exact or rounds up, so the
    // product is never below x / d, and it exceeds it by less than 2^-6 (the reciprocal's
    // error, below 2^-24 of x / d < 2^18, for d >= 3) plus half a unit of the product's
    // last place (2^-7): less than the 1/8 that separates any x / d that is not an
    // integer from the next integer. For x below 2^19.
    static Vec divideByCount32(Vec x, Vec d)
    {
        const Float reciprocals = _mm256_setr_ps(1.0f / 8, 1.0f, 1.0f / 2, 1.0f / 3, 1.0f / 4, 1.0f / 5, 1.0f / 6, 1.0f / 7);
        return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(x), _mm256_permutevar8x32_ps(reciprocals, d)));
    }

    // The 32-bit and floating-point lanes of U8x16's list (mulSmall32 takes any b here).
    // narrow32 packs within the 128-bit halves, as packs32 does.
    static Vec mulSmall32(Vec a, Vec b) { return _mm256_mullo_epi32(a, b); }
    static Vec narrow32(Vec a, Vec b) { return _mm256_packus_epi32(a, b); }

    using Double = __m256d;
    static Float loadf(const float* p) { return _mm256_loadu_ps(p); }
    static void storef(float* p, Float v) { _mm256_storeu_ps(p, v); }
    static Float addf(Float a, Float b) { return _mm256_add_ps(a, b); }
    static Float mulf(Float a, Float b) { return _mm256_mul_ps(a, b); }
    static Double setd(double v) { return _mm256_set1_pd(v); }
    static Double loadd(const double* p) { return _mm256_loadu_pd(p); }
    static void stored(double* p, Double v) { _mm256_storeu_pd(p, v); }
    static Double addd(Double a, Double b) { return _mm256_add_pd(a, b); }
    static Double muld(Double a, Double b) { return _mm256_mul_pd(a, b); }
    static Double mind(Double a, Double b) { return _mm256_min_pd(a, b); }
    static Double maxd(Double a, Double b) { return _mm256_max_pd(a, b); }
    static void floatsOf16(Vec v, Float (&f)[2])
    {
        f[0] = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)));
        f[1] = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)));
    }
    static void doublesOfFloats(Float f, Double (&d)[2])
    {
        d[0] = _mm256_cvtps_pd(_mm256_castps256_ps128(f));
        d[1] = _mm256_cvtps_pd(_mm256_extractf128_ps(f, 1));
    }
    static void doublesOf32(Vec v, Double (&d)[2])
    {
        d[0] = _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
        d[1] = _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
    }
    static void doublesOf16(Vec v, Double (&d)[4])
    {
        Double lo[2], hi[2];
        doublesOf32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)), lo);
        doublesOf32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)), hi);
        d[0] = lo[0], d[1] = lo[1], d[2] = hi[0], d[3] = hi[1];
    }
    static Vec lanes32Of(const Double (&d)[2])
    {
        return _mm256_set_m128i(_mm256_cvttpd_epi32(d[1]), _mm256_cvttpd_epi32(d[0]));
    }
    static Vec samples16Of(const Double (&d)[4])
    {
        const __m128i lo = _mm_packus_epi32(_mm256_cvttpd_epi32(d[0]), _mm256_cvttpd_epi32(d[1]));
        const __m128i hi = _mm_packus_epi32(_mm256_cvttpd_epi32(d[2]), _mm256_cvttpd_epi32(d[3]));
        return _mm256_set_m128i(hi, lo);
    }

    static void leave() { _mm256_zeroupper(); }
};

} // namespace
} // namespace om::kernels
