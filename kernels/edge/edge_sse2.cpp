#include <emmintrin.h>

#include "kernels/edge/edge_rows.h"
#include "kernels/edge/edge_simd.h"

namespace om::kernels::sse2 {

namespace {

struct Sse2 {
    using Vec = __m128i;
    static constexpr std::int32_t lanes = 16;

    static Vec load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Vec zero() { return _mm_setzero_si128(); }
    static Vec set8(std::uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static Vec set16(std::int16_t v) { return _mm_set1_epi16(v); }
    static Vec set32(std::int32_t v) { return _mm_set1_epi32(v); }

    static Vec lo8(Vec v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static Vec hi8(Vec v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    static Vec add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    static Vec max16(Vec a, Vec b) { return _mm_max_epi16(a, b); }
    static Vec mullo16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
    template <int k>
    static Vec slli16(Vec v) { return _mm_slli_epi16(v, k); }
    template <int k>
    static Vec srli16(Vec v) { return _mm_srli_epi16(v, k); }
    static Vec srl16(Vec v, int k) { return _mm_srl_epi16(v, _mm_cvtsi32_si128(k)); }
    static Vec packus16(Vec a, Vec b) { return _mm_packus_epi16(a, b); }

    static Vec lo16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
    static Vec hi16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
    static Vec madd(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
    static Vec add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
    static Vec sub32(Vec a, Vec b) { return _mm_sub_epi32(a, b); }
    template <int k>
    static Vec srai32(Vec v) { return _mm_srai_epi32(v, k); }
    static Vec srl32(Vec v, int k) { return _mm_srl_epi32(v, _mm_cvtsi32_si128(k)); }
    static Vec packs32(Vec a, Vec b) { return _mm_packs_epi32(a, b); }

    static Vec cmpgt8(Vec a, Vec b) { return _mm_cmpgt_epi8(a, b); }
    static Vec or_(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec and_(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec xor_(Vec a, Vec b) { return _mm_xor_si128(a, b); }

    using Float = __m128;
    static Float setf(float v) { return _mm_set1_ps(v); }
    static Vec floorDivide(Vec x, Float limit, Float divisor)
    {
        return _mm_cvttps_epi32(_mm_div_ps(_mm_min_ps(_mm_cvtepi32_ps(x), limit), divisor));
    }
};

} // namespace

const EdgeImplementation edge{&sobelKernel<Sse2>, &robertsKernel<Sse2>, &laplaceKernel<Sse2>,
                              &customKernel<Sse2>, &customPlainKernel<Sse2>};

} // namespace om::kernels::sse2
