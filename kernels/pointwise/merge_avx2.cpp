#include <immintrin.h>

#include "kernels/pointwise/merge_simd.h"

namespace om::kernels::avx2 {

namespace {

alignas(32) constexpr std::uint16_t lanes128[16] = {128, 128, 128, 128, 128, 128, 128, 128,
                                                     128, 128, 128, 128, 128, 128, 128, 128};
alignas(32) constexpr std::uint16_t lanes256[16] = {256, 256, 256, 256, 256, 256, 256, 256,
                                                     256, 256, 256, 256, 256, 256, 256, 256};

constexpr int prefetchDistance = 64;

struct Constants {
    __m256i zero = _mm256_setzero_si256();
    __m256i k128 = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes128));
    __m256i k256 = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes256));
};

// (a * m + b * (256 - m) + 128) >> 8 on sixteen 16-bit lanes; the exact sum fits 16 bits.
inline __m256i blendLanes(__m256i a, __m256i b, __m256i m, const Constants& c)
{
    const __m256i am = _mm256_mullo_epi16(a, m);
    const __m256i bn = _mm256_mullo_epi16(b, _mm256_sub_epi16(c.k256, m));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(am, bn), c.k128), 8);
}

// Thirty-two samples. Unpacking and packing both work within 128-bit lanes, so the
// bytes come back in order.
inline __m256i blend32(__m256i a, __m256i b, __m256i m, const Constants& c)
{
    const __m256i lo = blendLanes(_mm256_unpacklo_epi8(a, c.zero), _mm256_unpacklo_epi8(b, c.zero),
                                  _mm256_unpacklo_epi8(m, c.zero), c);
    const __m256i hi = blendLanes(_mm256_unpackhi_epi8(a, c.zero), _mm256_unpackhi_epi8(b, c.zero),
                                  _mm256_unpackhi_epi8(m, c.zero), c);
    return _mm256_packus_epi16(lo, hi);
}

// Up to sixteen samples widened at once: 8 or 16 bytes loaded into the low half.
inline __m128i blendNarrow(__m128i a, __m128i b, __m128i m, const Constants& c)
{
    const __m256i r = blendLanes(_mm256_cvtepu8_epi16(a), _mm256_cvtepu8_epi16(b), _mm256_cvtepu8_epi16(m), c);
    return _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
}

inline __m256i load32(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

inline void step32(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, const Constants& c)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), blend32(load32(dst), load32(src), load32(mask), c));
}

template <MergePrefetch prefetch>
void byEight(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
             const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height)
{
    const Constants c;
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch, mask += maskPitch) {
        std::int32_t x = 0;
        for (; x + 64 <= width; x += 64) {
            if constexpr (prefetch == MergePrefetchRead)
                _mm_prefetch(reinterpret_cast<const char*>(dst + x + prefetchDistance), _MM_HINT_T0);
            if constexpr (prefetch == MergePrefetchWrite) __builtin_prefetch(dst + x + prefetchDistance, 1);
            if constexpr (prefetch != MergeNoPrefetch) {
                _mm_prefetch(reinterpret_cast<const char*>(src + x + prefetchDistance), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(mask + x + prefetchDistance), _MM_HINT_T0);
            }
            step32(dst + x, src + x, mask + x, c);
            step32(dst + x + 32, src + x + 32, mask + x + 32, c);
        }
        if (x + 32 <= width) {
            step32(dst + x, src + x, mask + x, c);
            x += 32;
        }
        if (x + 16 <= width) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                             blendNarrow(load16(dst + x), load16(src + x), load16(mask + x), c));
            x += 16;
        }
        if (x < width) // width is a multiple of 8
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x),
                             blendNarrow(load8(dst + x), load8(src + x), load8(mask + x), c));
    }
    _mm256_zeroupper();
}

} // namespace

constinit const MergeImplementation merge{
    &sse2::mergeByFour, {&byEight<MergeNoPrefetch>, &byEight<MergePrefetchRead>, &byEight<MergePrefetchWrite>}};

} // namespace om::kernels::avx2
