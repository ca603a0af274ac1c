#pragma once
// The vector vocabulary of the optimised kernels for SSE2: bytes in a 128-bit register
// (U8x16) or in its low half (U8x8), with 16- and 32-bit lane operations on the same
// register. kernels/vector/avx2.h has the same names for 256 bits, so that a kernel is
// written once over V and instantiated per instruction set.
//
// Everything has internal linkage: a header included by an AVX2 file is compiled there
// with AVX2 encodings, and the linker must never hand that copy to an SSE2 file.

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace om::kernels {
namespace {

struct U8x16 {
    using Vec = __m128i;
    static constexpr std::int32_t lanes = 16;

    static Vec load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // Eight bytes into the low half (the upper half is 0), and back.
    static Vec load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void store8(std::uint8_t* p, Vec v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static Vec load4(const std::uint8_t* p)
    {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    }
    static void store4(std::uint8_t* p, Vec v)
    {
        const std::int32_t low = _mm_cvtsi128_si32(v);
        std::memcpy(p, &low, 4);
    }
    static Vec zero() { return _mm_setzero_si128(); }
    static Vec set8(std::uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static Vec set16(std::int16_t v) { return _mm_set1_epi16(v); }
    static Vec set32(std::int32_t v) { return _mm_set1_epi32(v); }

    // Unsigned bytes.
    static Vec maxu8(Vec a, Vec b) { return _mm_max_epu8(a, b); }
    static Vec minu8(Vec a, Vec b) { return _mm_min_epu8(a, b); }
    static Vec addsu8(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
    static Vec subsu8(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
    static Vec cmpgt8(Vec a, Vec b) { return _mm_cmpgt_epi8(a, b); } // signed
    static Vec cmpeq8(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static Vec add8(Vec a, Vec b) { return _mm_add_epi8(a, b); } // wrapping
    static Vec sub8(Vec a, Vec b) { return _mm_sub_epi8(a, b); }
    // Sums of eight bytes each, in 64-bit lanes; the 64-bit lanes added up.
    static Vec sumsOf8(Vec v) { return _mm_sad_epu8(v, _mm_setzero_si128()); }
    static Vec add64(Vec a, Vec b) { return _mm_add_epi64(a, b); }
    static std::uint64_t total64(Vec v)
    {
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    }
    // Each byte's left neighbour (the first gets 0) and right neighbour (the last gets 0).
    static Vec fromLeft(Vec c) { return _mm_slli_si128(c, 1); }
    static Vec fromRight(Vec c) { return _mm_srli_si128(c, 1); }
    // 0xFF in the first byte or in the last, 0 elsewhere.
    static Vec firstByte() { return _mm_cvtsi32_si128(0xFF); }
    static Vec lastByte() { return _mm_slli_si128(_mm_cvtsi32_si128(0xFF), 15); }
    // The same for 16-bit lanes.
    static Vec fromLeft16(Vec c) { return _mm_slli_si128(c, 2); }
    static Vec fromRight16(Vec c) { return _mm_srli_si128(c, 2); }
    static Vec firstLane16() { return _mm_cvtsi32_si128(0xFFFF); }
    static Vec lastLane16() { return _mm_slli_si128(_mm_cvtsi32_si128(0xFFFF), 14); }

    // Bytes widened to 16-bit lanes (the low or high eight).
    static Vec lo8(Vec v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static Vec hi8(Vec v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    // The bytes of a and b alternating, from the low or the high eight of each.
    static Vec interleaveLo8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
    static Vec interleaveHi8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
    static Vec mulhiu16(Vec a, Vec b) { return _mm_mulhi_epu16(a, b); }
    static Vec add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    static Vec max16(Vec a, Vec b) { return _mm_max_epi16(a, b); }
    // Unsigned 16-bit lanes. SSE2 has no unsigned 16-bit minimum or maximum: the
    // saturating difference a - b is what a exceeds b by, so b plus it is the larger
    // and a minus it the smaller.
    static Vec subsu16(Vec a, Vec b) { return _mm_subs_epu16(a, b); }
    static Vec addsu16(Vec a, Vec b) { return _mm_adds_epu16(a, b); }
    static Vec maxu16(Vec a, Vec b) { return _mm_add_epi16(b, _mm_subs_epu16(a, b)); }
    static Vec minu16(Vec a, Vec b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }
    static Vec cmpeq16(Vec a, Vec b) { return _mm_cmpeq_epi16(a, b); }
    static Vec mullo16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
    // The rounding high multiply (x * y + 2^14) >> 15, an SSSE3 instruction: present in
    // the files built for an instruction set that has it (the AVX2 files).
#if defined(__SSSE3__)
    static constexpr bool roundingMultiply = true;
    static Vec mulhrs16(Vec a, Vec b) { return _mm_mulhrs_epi16(a, b); }
#else
    static constexpr bool roundingMultiply = false;
#endif
    template <int k>
    static Vec slli16(Vec v) { return _mm_slli_epi16(v, k); }
    template <int k>
    static Vec srli16(Vec v) { return _mm_srli_epi16(v, k); }
    static Vec srl16(Vec v, int k) { return _mm_srl_epi16(v, _mm_cvtsi32_si128(k)); }
    static Vec sll16(Vec v, int k) { return _mm_sll_epi16(v, _mm_cvtsi32_si128(k)); }
    static Vec cmpgt16(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); } // signed
    static Vec packus16(Vec a, Vec b) { return _mm_packus_epi16(a, b); }

    // 16-bit interleave, multiply-add into 32-bit lanes, 32-bit lanes.
    static Vec lo16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
    static Vec hi16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
    static Vec lo32(Vec a, Vec b) { return _mm_unpacklo_epi32(a, b); }
    static Vec hi32(Vec a, Vec b) { return _mm_unpackhi_epi32(a, b); }
    static Vec madd(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
    static Vec add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
    static Vec sub32(Vec a, Vec b) { return _mm_sub_epi32(a, b); }
    template <int k>
    static Vec srai32(Vec v) { return _mm_srai_epi32(v, k); }
    template <int k>
    static Vec srli32(Vec v) { return _mm_srli_epi32(v, k); }
    template <int k>
    static Vec slli32(Vec v) { return _mm_slli_epi32(v, k); }
    static Vec srl32(Vec v, int k) { return _mm_srl_epi32(v, _mm_cvtsi32_si128(k)); }
    static Vec sll32(Vec v, int k) { return _mm_sll_epi32(v, _mm_cvtsi32_si128(k)); }
    static Vec packs32(Vec a, Vec b) { return _mm_packs_epi32(a, b); }

    static Vec or_(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec and_(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec xor_(Vec a, Vec b) { return _mm_xor_si128(a, b); }
    static Vec andnot(Vec a, Vec b) { return _mm_andnot_si128(a, b); } // (NOT a) AND b
    // a where the mask is set, b where it is clear, for masks of whole bytes
    // (comparison results).
    static Vec select(Vec mask, Vec a, Vec b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

    // Single-precision lanes, for the plain custom edge kernel's division.
    using Float = __m128;
    static Float setf(float v) { return _mm_set1_ps(v); }
    // floor(min(x, limit) / divisor) of non-negative 32-bit lanes, through single precision.
    static Vec floorDivide(Vec x, Float limit, Float divisor)
    {
        return _mm_cvttps_epi32(_mm_div_ps(_mm_min_ps(_mm_cvtepi32_ps(x), limit), divisor));
    }
    // x / d truncated, for non-negative 32-bit lanes below 2^24 (exact in single
    // precision) and d >= 1: the quotient the plain kernels take in float.
    static Vec divide32(Vec x, Vec d) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(x), _mm_cvtepi32_ps(d))); }
    // The same for d in 1..8 (a count of neighbours); SSE2 has no lane-wise lookup to
    // do better than the division.
    static Vec divideByCount32(Vec x, Vec d) { return divide32(x, d); }

    // 32-bit lanes for 16-bit samples: the low 32 bits of each product a x b for b's
    // lanes in 0..65535 (SSE2 has no such multiply: with a = 2^16 ah + al, the 16-bit
    // multiplies by b in both halves give al b mod 2^16 and ah b mod 2^16 in one lane's
    // halves, and al b >> 16, which moves into the upper half), and lanes holding
    // 0..65535 narrowed to 16 bits, a's lanes first, as packs32 orders them (SSE2 has
    // no unsigned pack: the lanes are moved into the signed range and back).
    static Vec mulSmall32(Vec a, Vec b)
    {
        const Vec both = _mm_or_si128(b, _mm_slli_epi32(b, 16));
        return _mm_add_epi32(_mm_mullo_epi16(a, both), _mm_slli_epi32(_mm_mulhi_epu16(a, both), 16));
    }
    static Vec narrow32(Vec a, Vec b)
    {
        const Vec half = _mm_set1_epi32(32768);
        return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(a, half), _mm_sub_epi32(b, half)),
                             _mm_set1_epi16(static_cast<short>(0x8000)));
    }

    // Single- and double-precision lanes, in lane order: a register of 16-bit samples
    // is two of floats and four of doubles. mind and maxd return their second operand
    // where the first is not a number, as the instructions do; the way back to
    // integers truncates toward zero.
    using Double = __m128d;
    static Float loadf(const float* p) { return _mm_loadu_ps(p); }
    static void storef(float* p, Float v) { _mm_storeu_ps(p, v); }
    static Float addf(Float a, Float b) { return _mm_add_ps(a, b); }
    static Float mulf(Float a, Float b) { return _mm_mul_ps(a, b); }
    static Double setd(double v) { return _mm_set1_pd(v); }
    static Double loadd(const double* p) { return _mm_loadu_pd(p); }
    static void stored(double* p, Double v) { _mm_storeu_pd(p, v); }
    static Double addd(Double a, Double b) { return _mm_add_pd(a, b); }
    static Double muld(Double a, Double b) { return _mm_mul_pd(a, b); }
    static Double mind(Double a, Double b) { return _mm_min_pd(a, b); }
    static Double maxd(Double a, Double b) { return _mm_max_pd(a, b); }
    static void floatsOf16(Vec v, Float (&f)[2])
    {
        f[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
        f[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, _mm_setzero_si128()));
    }
    static void doublesOfFloats(Float f, Double (&d)[2])
    {
        d[0] = _mm_cvtps_pd(f);
        d[1] = _mm_cvtps_pd(_mm_movehl_ps(f, f));
    }
    static void doublesOf32(Vec v, Double (&d)[2]) // signed lanes
    {
        d[0] = _mm_cvtepi32_pd(v);
        d[1] = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    }
    static void doublesOf16(Vec v, Double (&d)[4])
    {
        Double lo[2], hi[2];
        doublesOf32(_mm_unpacklo_epi16(v, _mm_setzero_si128()), lo);
        doublesOf32(_mm_unpackhi_epi16(v, _mm_setzero_si128()), hi);
        d[0] = lo[0], d[1] = lo[1], d[2] = hi[0], d[3] = hi[1];
    }
    static Vec lanes32Of(const Double (&d)[2])
    {
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(d[0]), _mm_cvttpd_epi32(d[1]));
    }
    // Doubles holding 0..65535 to 16-bit lanes.
    static Vec samples16Of(const Double (&d)[4])
    {
        return narrow32(lanes32Of({d[0], d[1]}), lanes32Of({d[2], d[3]}));
    }

    // Nothing to clear after SSE code; AVX2 code clears the upper register halves.
    static void leave() {}
};

// Eight samples in the low half of the register, for regions 8 to 15 wide; the upper
// half of every load is 0.
struct U8x8 : U8x16 {
    static constexpr std::int32_t lanes = 8;

    static Vec load(const std::uint8_t* p) { return load8(p); }
    static void store(std::uint8_t* p, Vec v) { store8(p, v); }
    static Vec lastByte() { return _mm_slli_si128(_mm_cvtsi32_si128(0xFF), 7); }
    static Vec lastLane16() { return _mm_slli_si128(_mm_cvtsi32_si128(0xFFFF), 6); }
};

} // namespace
} // namespace om::kernels
