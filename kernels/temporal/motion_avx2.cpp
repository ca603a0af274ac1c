#include <immintrin.h>

#include "kernels/framework/fill_copy_simd.h"
#include "kernels/temporal/motion_decision.h"
#include "kernels/temporal/motion_simd.h"

namespace om::kernels::avx2 {

namespace {

// The optimised threshold rule: 255 where both thresholds are exceeded, m where exactly
// one is, 0 where none is; that is 255 above the larger threshold, m above the smaller
// one only. The comparisons are signed, so m and the thresholds carry a 0x80 bias.
struct Thresholds {
    Thresholds(std::uint8_t t1, std::uint8_t t2)
        : lower(_mm256_set1_epi8(static_cast<char>((t1 < t2 ? t1 : t2) ^ 0x80))),
          upper(_mm256_set1_epi8(static_cast<char>((t1 < t2 ? t2 : t1) ^ 0x80))),
          bias(_mm256_set1_epi8(static_cast<char>(0x80)))
    {
    }
    __m256i operator()(__m256i m) const
    {
        const __m256i biased = _mm256_xor_si256(m, bias);
        return _mm256_or_si256(_mm256_and_si256(m, _mm256_cmpgt_epi8(biased, lower)),
                               _mm256_cmpgt_epi8(biased, upper));
    }
    __m128i operator()(__m128i m) const
    {
        const __m128i biased = _mm_xor_si128(m, _mm256_castsi256_si128(bias));
        return _mm_or_si128(_mm_and_si128(m, _mm_cmpgt_epi8(biased, _mm256_castsi256_si128(lower))),
                            _mm_cmpgt_epi8(biased, _mm256_castsi256_si128(upper)));
    }
    __m256i lower, upper, bias;
};

// One of the two saturating differences is 0, so their OR is |a - b|.
inline __m256i absDiff(__m256i a, __m256i b)
{
    return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}
inline __m128i absDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

template <bool measure>
inline void step32(std::uint8_t* dst, const std::uint8_t* prev, const Thresholds& t, __m256i& acc)
{
    const __m256i m = absDiff(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev)));
    if constexpr (measure) acc = _mm256_add_epi64(acc, _mm256_sad_epu8(m, _mm256_setzero_si256()));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), t(m));
}

template <bool measure>
inline void step16(std::uint8_t* dst, const std::uint8_t* prev, const Thresholds& t, __m128i& acc)
{
    const __m128i m = absDiff(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev)));
    if constexpr (measure) acc = _mm_add_epi64(acc, _mm_sad_epu8(m, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), t(m));
}

template <bool measure>
inline void step8(std::uint8_t* dst, const std::uint8_t* prev, const Thresholds& t, __m128i& acc)
{
    const __m128i m = absDiff(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(prev)));
    if constexpr (measure) acc = _mm_add_epi64(acc, _mm_sad_epu8(m, _mm_setzero_si128()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), t(m));
}

// The mask, and with `measure` the sum of absolute differences (64-bit lanes, exact).
template <bool measure>
std::uint64_t maskRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                       std::uint8_t t1, std::uint8_t t2, std::int32_t width, std::int32_t height)
{
    const Thresholds t(t1, t2);
    __m256i acc = _mm256_setzero_si256();
    __m128i acc16 = _mm_setzero_si128();
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, prev += prevPitch) {
        std::int32_t x = 0;
        for (; x + 64 <= width; x += 64) {
            _mm_prefetch(reinterpret_cast<const char*>(dst + x + 192), _MM_HINT_NTA);
            _mm_prefetch(reinterpret_cast<const char*>(prev + x + 192), _MM_HINT_NTA);
            step32<measure>(dst + x, prev + x, t, acc);
            step32<measure>(dst + x + 32, prev + x + 32, t, acc);
        }
        if (x + 32 <= width) { step32<measure>(dst + x, prev + x, t, acc); x += 32; }
        if (x + 16 <= width) { step16<measure>(dst + x, prev + x, t, acc16); x += 16; }
        if (x < width) step8<measure>(dst + x, prev + x, t, acc16); // width is a multiple of 8
    }
    const __m128i sum = _mm_add_epi64(_mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)),
                                      acc16);
    const std::uint64_t total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sum)) +
                                static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
    _mm256_zeroupper();
    return total;
}

std::uint8_t motionKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                          std::int32_t t1, std::int32_t t2, std::int32_t thT, std::int32_t decision,
                          std::int32_t scValue, std::int32_t width, std::int32_t height)
{
    return decideAndWrite(&maskRows<false>, &maskRows<true>, fillCopy.fill, dst, dstPitch, prev, prevPitch, t1, t2,
                          thT, decision, scValue, width, height);
}

} // namespace

const MotionImplementation motion{&motionKernel};

} // namespace om::kernels::avx2
