#include <immintrin.h>

#include "kernels/edge/edge_rows.h"
#include "kernels/edge/edge_simd.h"

namespace om::kernels::avx2 {

namespace {

struct Avx2 {
    using Vec = __m256i;
    static constexpr std::int32_t lanes = 32;

    static Vec load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(std::uint8_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Vec zero() { return _mm256_setzero_si256(); }
    static Vec set8(std::uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static Vec set16(std::int16_t v) { return _mm256_set1_epi16(v); }
    static Vec set32(std::int32_t v) { return _mm256_set1_epi32(v); }

    static Vec lo8(Vec v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static Vec hi8(Vec v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    static Vec add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    static Vec sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    static Vec max16(Vec a, Vec b) { return _mm256_max_epi16(a, b); }
    static Vec mullo16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
    template <int k>
    static Vec slli16(Vec v) { return _mm256_slli_epi16(v, k); }
    template <int k>
    static Vec srli16(Vec v) { return _mm256_srli_epi16(v, k); }
    static Vec srl16(Vec v, int k) { return _mm256_srl_epi16(v, _mm_cvtsi32_si128(k)); }
    static Vec packus16(Vec a, Vec b) { return _mm256_packus_epi16(a, b); }

    static Vec lo16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
    static Vec hi16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
    static Vec madd(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
    static Vec add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    static Vec sub32(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
    template <int k>
    static Vec srai32(Vec v) { return _mm256_srai_epi32(v, k); }
    static Vec srl32(Vec v, int k) { return _mm256_srl_epi32(v, _mm_cvtsi32_si128(k)); }
    static Vec packs32(Vec a, Vec b) { return _mm256_packs_epi32(a, b); }

    static Vec cmpgt8(Vec a, Vec b) { return _mm256_cmpgt_epi8(a, b); }
    static Vec or_(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec and_(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static Vec xor_(Vec a, Vec b) { return _mm256_xor_si256(a, b); }

    using Float = __m256;
    static Float setf(float v) { return _mm256_set1_ps(v); }
    static Vec floorDivide(Vec x, Float limit, Float divisor)
    {
        return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_min_ps(_mm256_cvtepi32_ps(x), limit), divisor));
    }
};

} // namespace

const EdgeImplementation edge{&sobelKernel<Avx2>, &robertsKernel<Avx2>, &laplaceKernel<Avx2>,
                              &customKernel<Avx2>, &customPlainKernel<Avx2>};

} // namespace om::kernels::avx2
