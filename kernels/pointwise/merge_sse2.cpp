#include <emmintrin.h>

#include <cstring>

#include "kernels/pointwise/merge_simd.h"

namespace om::kernels::sse2 {

namespace {

alignas(16) constexpr std::uint16_t lanes128[8] = {128, 128, 128, 128, 128, 128, 128, 128};
alignas(16) constexpr std::uint16_t lanes256[8] = {256, 256, 256, 256, 256, 256, 256, 256};

constexpr int prefetchDistance = 64;

struct Constants {
    __m128i zero = _mm_setzero_si128();
    __m128i k128 = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes128));
    __m128i k256 = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes256));
};

// (a * m + b * (256 - m) + 128) >> 8 on eight 16-bit lanes. The exact sum is at most
// 65408, so the wrapping 16-bit arithmetic loses nothing.
inline __m128i blendLanes(__m128i a, __m128i b, __m128i m, const Constants& c)
{
    const __m128i am = _mm_mullo_epi16(a, m);
    const __m128i bn = _mm_mullo_epi16(b, _mm_sub_epi16(c.k256, m));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(am, bn), c.k128), 8);
}

// Sixteen samples.
inline __m128i blend16(__m128i a, __m128i b, __m128i m, const Constants& c)
{
    const __m128i lo = blendLanes(_mm_unpacklo_epi8(a, c.zero), _mm_unpacklo_epi8(b, c.zero),
                                  _mm_unpacklo_epi8(m, c.zero), c);
    const __m128i hi = blendLanes(_mm_unpackhi_epi8(a, c.zero), _mm_unpackhi_epi8(b, c.zero),
                                  _mm_unpackhi_epi8(m, c.zero), c);
    return _mm_packus_epi16(lo, hi);
}

// Eight samples, in the low half.
inline __m128i blend8(__m128i a, __m128i b, __m128i m, const Constants& c)
{
    const __m128i r = blendLanes(_mm_unpacklo_epi8(a, c.zero), _mm_unpacklo_epi8(b, c.zero),
                                 _mm_unpacklo_epi8(m, c.zero), c);
    return _mm_packus_epi16(r, r);
}

inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load4(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

inline void step16(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, const Constants& c)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), blend16(load16(dst), load16(src), load16(mask), c));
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
            step16(dst + x, src + x, mask + x, c);
            step16(dst + x + 16, src + x + 16, mask + x + 16, c);
            step16(dst + x + 32, src + x + 32, mask + x + 32, c);
            step16(dst + x + 48, src + x + 48, mask + x + 48, c);
        }
        for (; x + 16 <= width; x += 16) step16(dst + x, src + x, mask + x, c);
        if (x < width) // width is a multiple of 8
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x),
                             blend8(load8(dst + x), load8(src + x), load8(mask + x), c));
    }
}

} // namespace

// Each row from its end towards its start, four samples per step.
void mergeByFour(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height)
{
    const Constants c;
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch, mask += maskPitch) {
        for (std::int32_t x = width - 4; x >= 0; x -= 4) {
            const std::int32_t r = _mm_cvtsi128_si32(blend8(load4(dst + x), load4(src + x), load4(mask + x), c));
            std::memcpy(dst + x, &r, 4);
        }
    }
}

constinit const MergeImplementation merge{
    &mergeByFour, {&byEight<MergeNoPrefetch>, &byEight<MergePrefetchRead>, &byEight<MergePrefetchWrite>}};

} // namespace om::kernels::sse2
