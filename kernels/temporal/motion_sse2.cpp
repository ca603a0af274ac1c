#include <emmintrin.h>

#include "kernels/framework/fill_copy_simd.h"
#include "kernels/temporal/motion_decision.h"
#include "kernels/temporal/motion_simd.h"

namespace om::kernels::sse2 {

namespace {

// The optimised threshold rule: 255 where both thresholds are exceeded, m where exactly
// one is, 0 where none is; that is 255 above the larger threshold, m above the smaller
// one only. The comparisons are signed, so m and the thresholds carry a 0x80 bias.
struct Thresholds {
    Thresholds(std::uint8_t t1, std::uint8_t t2)
        : lower(_mm_set1_epi8(static_cast<char>((t1 < t2 ? t1 : t2) ^ 0x80))),
          upper(_mm_set1_epi8(static_cast<char>((t1 < t2 ? t2 : t1) ^ 0x80))),
          bias(_mm_set1_epi8(static_cast<char>(0x80)))
    {
    }
    __m128i operator()(__m128i m) const
    {
        const __m128i biased = _mm_xor_si128(m, bias);
        return _mm_or_si128(_mm_and_si128(m, _mm_cmpgt_epi8(biased, lower)), _mm_cmpgt_epi8(biased, upper));
    }
    __m128i lower, upper, bias;
};

// One of the two saturating differences is 0, so their OR is |a - b|.
inline __m128i absDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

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
    __m128i acc = _mm_setzero_si128();
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, prev += prevPitch) {
        std::int32_t x = 0;
        for (; x + 64 <= width; x += 64) {
            _mm_prefetch(reinterpret_cast<const char*>(dst + x + 192), _MM_HINT_NTA);
            _mm_prefetch(reinterpret_cast<const char*>(prev + x + 192), _MM_HINT_NTA);
            step16<measure>(dst + x, prev + x, t, acc);
            step16<measure>(dst + x + 16, prev + x + 16, t, acc);
            step16<measure>(dst + x + 32, prev + x + 32, t, acc);
            step16<measure>(dst + x + 48, prev + x + 48, t, acc);
        }
        for (; x + 16 <= width; x += 16) step16<measure>(dst + x, prev + x, t, acc);
        if (x < width) step8<measure>(dst + x, prev + x, t, acc); // width is a multiple of 8
    }
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(acc)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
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

} // namespace om::kernels::sse2
