#include <immintrin.h>

#include <cstring>

#include "kernels/pointwise/merge.h"

namespace om::kernels::avx2 {

namespace {

// b + ((a - b) * m + 128) >> 8 (arithmetic shift) equals the plain formula
// (a * m + b * (256 - m) + 128) >> 8, since a * m + b * (256 - m) = 256 b + (a - b) m.
// The rounding multiply gives (x * y + 2^14) >> 15, so with y = 128 m it gives exactly
// ((a - b) m + 128) >> 8. Even and odd bytes are worked in separate 16-bit lanes, by
// masks and shifts rather than unpacking, which keeps the shuffle units free.
alignas(32) constexpr std::uint16_t lanesLowByte[16] = {0x00FF, 0x00FF, 0x00FF, 0x00FF, 0x00FF, 0x00FF,
                                                         0x00FF, 0x00FF, 0x00FF, 0x00FF, 0x00FF, 0x00FF,
                                                         0x00FF, 0x00FF, 0x00FF, 0x00FF};
alignas(32) constexpr std::uint16_t lanesWeight[16] = {0x7F80, 0x7F80, 0x7F80, 0x7F80, 0x7F80, 0x7F80,
                                                        0x7F80, 0x7F80, 0x7F80, 0x7F80, 0x7F80, 0x7F80,
                                                        0x7F80, 0x7F80, 0x7F80, 0x7F80};

constexpr int prefetchDistance = 64;

struct Constants {
    __m256i lowByte = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanesLowByte));
    __m256i weight = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanesWeight)); // 128 m in bits 7 to 14
};

inline __m256i blend32(__m256i a, __m256i b, __m256i m, const Constants& c)
{
    const __m256i aEven = _mm256_and_si256(a, c.lowByte), aOdd = _mm256_srli_epi16(a, 8);
    const __m256i bEven = _mm256_and_si256(b, c.lowByte), bOdd = _mm256_srli_epi16(b, 8);
    const __m256i mEven = _mm256_and_si256(_mm256_slli_epi16(m, 7), c.weight);
    const __m256i mOdd = _mm256_and_si256(_mm256_srli_epi16(m, 1), c.weight);
    const __m256i rEven = _mm256_add_epi16(bEven, _mm256_mulhrs_epi16(_mm256_sub_epi16(aEven, bEven), mEven));
    const __m256i rOdd = _mm256_add_epi16(bOdd, _mm256_mulhrs_epi16(_mm256_sub_epi16(aOdd, bOdd), mOdd));
    return _mm256_or_si256(rEven, _mm256_slli_epi16(rOdd, 8));
}

// The same on 16 bytes (8 of which may be unused).
inline __m128i blend16(__m128i a, __m128i b, __m128i m, const Constants& c)
{
    const __m128i lowByte = _mm256_castsi256_si128(c.lowByte), weight = _mm256_castsi256_si128(c.weight);
    const __m128i aEven = _mm_and_si128(a, lowByte), aOdd = _mm_srli_epi16(a, 8);
    const __m128i bEven = _mm_and_si128(b, lowByte), bOdd = _mm_srli_epi16(b, 8);
    const __m128i mEven = _mm_and_si128(_mm_slli_epi16(m, 7), weight);
    const __m128i mOdd = _mm_and_si128(_mm_srli_epi16(m, 1), weight);
    const __m128i rEven = _mm_add_epi16(bEven, _mm_mulhrs_epi16(_mm_sub_epi16(aEven, bEven), mEven));
    const __m128i rOdd = _mm_add_epi16(bOdd, _mm_mulhrs_epi16(_mm_sub_epi16(aOdd, bOdd), mOdd));
    return _mm_or_si128(rEven, _mm_slli_epi16(rOdd, 8));
}

inline __m256i load32(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

inline void step32(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, const Constants& c)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), blend32(load32(dst), load32(src), load32(mask), c));
}

inline __m128i load4(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

inline void prefetchNextRow(const std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                            std::int32_t srcPitch, const std::uint8_t* mask, std::int32_t maskPitch)
{
    _mm_prefetch(reinterpret_cast<const char*>(dst + dstPitch), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(src + srcPitch), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(mask + maskPitch), _MM_HINT_T0);
}

// Each row from its end towards its start in 4-sample steps: first the samples past
// the last multiple of 32 (16 at once where they fit), then eight steps at once, in
// blocks that start where the row's 32-sample blocks start, so that the loads keep
// the row's alignment.
void byFour(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
            const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height)
{
    const Constants c;
    const std::int32_t blocks = width & ~31;
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch, mask += maskPitch) {
        std::int32_t x = width;
        if (x - 16 >= blocks) {
            x -= 16;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                             blend16(load16(dst + x), load16(src + x), load16(mask + x), c));
        }
        for (; x > blocks; x -= 4) {
            const __m128i r = blend16(load4(dst + x - 4), load4(src + x - 4), load4(mask + x - 4), c);
            const std::int32_t samples = _mm_cvtsi128_si32(r);
            std::memcpy(dst + x - 4, &samples, 4);
        }
        for (; x > 0; x -= 32) {
            // The hardware's stream prefetch does not follow rows walked backwards: fetch
            // the same block of the next row (past the last row this fetches nothing used).
            prefetchNextRow(dst + x - 32, dstPitch, src + x - 32, srcPitch, mask + x - 32, maskPitch);
            step32(dst + x - 32, src + x - 32, mask + x - 32, c);
        }
    }
    _mm256_zeroupper();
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
                             blend16(load16(dst + x), load16(src + x), load16(mask + x), c));
            x += 16;
        }
        if (x < width) // width is a multiple of 8
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x),
                             blend16(load8(dst + x), load8(src + x), load8(mask + x), c));
    }
    _mm256_zeroupper();
}

} // namespace

constinit const MergeImplementation merge{
    {&byEight<MergePrefetchRead>, 8}, {&byFour, 4}};

} // namespace om::kernels::avx2
