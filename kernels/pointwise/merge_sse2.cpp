#include <emmintrin.h>

#include <cstring>

#include "kernels/pointwise/merge.h"

namespace om::kernels::sse2 {

namespace {

// a * m + b * (256 - m) + 128 = 256 b + 128 + (a - b) m. The exact sum lies in 0 to
// 65408, so computing it modulo 2^16 (the low half of a 16-bit multiply) loses
// nothing, and the result is its high byte. Even and odd bytes are worked in separate
// 16-bit lanes, by masks and shifts rather than unpacking and packing.
alignas(16) constexpr std::uint16_t lanesLowByte[8] = {0x00FF, 0x00FF, 0x00FF, 0x00FF,
                                                        0x00FF, 0x00FF, 0x00FF, 0x00FF};
alignas(16) constexpr std::uint16_t lanes128[8] = {128, 128, 128, 128, 128, 128, 128, 128};

constexpr int prefetchDistance = 64;

struct Constants {
    __m128i lowByte = _mm_load_si128(reinterpret_cast<const __m128i*>(lanesLowByte));
    __m128i k128 = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes128));
};

// Sixteen samples (or fewer, in the low bytes).
inline __m128i blend16(__m128i a, __m128i b, __m128i m, const Constants& c)
{
    const __m128i highByte = _mm_slli_epi16(c.lowByte, 8);
    const __m128i aEven = _mm_and_si128(a, c.lowByte), aOdd = _mm_srli_epi16(a, 8);
    const __m128i bEven = _mm_and_si128(b, c.lowByte), bOdd = _mm_srli_epi16(b, 8);
    const __m128i mEven = _mm_and_si128(m, c.lowByte), mOdd = _mm_srli_epi16(m, 8);
    // 256 b + 128 for each half: b's byte moved to (or kept in) the high byte.
    const __m128i baseEven = _mm_or_si128(_mm_slli_epi16(b, 8), c.k128);
    const __m128i baseOdd = _mm_or_si128(_mm_and_si128(b, highByte), c.k128);
    const __m128i sumEven = _mm_add_epi16(baseEven, _mm_mullo_epi16(_mm_sub_epi16(aEven, bEven), mEven));
    const __m128i sumOdd = _mm_add_epi16(baseOdd, _mm_mullo_epi16(_mm_sub_epi16(aOdd, bOdd), mOdd));
    return _mm_or_si128(_mm_srli_epi16(sumEven, 8), _mm_and_si128(sumOdd, highByte));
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
                             blend16(load8(dst + x), load8(src + x), load8(mask + x), c));
    }
}

inline void prefetchNextRow(const std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                            std::int32_t srcPitch, const std::uint8_t* mask, std::int32_t maskPitch)
{
    _mm_prefetch(reinterpret_cast<const char*>(dst + dstPitch), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(src + srcPitch), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(mask + maskPitch), _MM_HINT_T0);
}

// Each row from its end towards its start in 4-sample steps: first the samples past
// the last multiple of 16, then four steps at once, in blocks that start where the
// row's 16-sample blocks start, so that the loads keep the row's alignment.
void byFour(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
            const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height)
{
    const Constants c;
    const std::int32_t blocks = width & ~15;
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch, mask += maskPitch) {
        std::int32_t x = width;
        for (; x > blocks; x -= 4) {
            const __m128i r = blend16(load4(dst + x - 4), load4(src + x - 4), load4(mask + x - 4), c);
            const std::int32_t samples = _mm_cvtsi128_si32(r);
            std::memcpy(dst + x - 4, &samples, 4);
        }
        for (; x > 0; x -= 16) {
            // The hardware's stream prefetch does not follow rows walked backwards: fetch
            // the same block of the next row (past the last row this fetches nothing used).
            prefetchNextRow(dst + x - 16, dstPitch, src + x - 16, srcPitch, mask + x - 16, maskPitch);
            step16(dst + x - 16, src + x - 16, mask + x - 16, c);
        }
    }
}

} // namespace

constinit const MergeImplementation merge{
    {&byEight<MergePrefetchRead>, 8}, {&byFour, 4}};

} // namespace om::kernels::sse2
