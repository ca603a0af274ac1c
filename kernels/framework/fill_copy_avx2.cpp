/*
 * Fills and copies byte rectangles with 32-byte vectors, stepping each row through blocks of 64,
 * 32, 16 and 8 bytes. The width must be a multiple of 8, since the last step writes 8 bytes
 * whatever is left. Both kernels are reached through the table at the end, and a height of 0 or
 * less writes nothing.
 */
#include <immintrin.h>

#include "kernels/framework/fill_copy_simd.h"

namespace om::kernels::avx2 {

namespace {

void fill(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height, std::uint8_t value)
{
    const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
    // The low half of the same pattern serves the 16- and 8-byte steps.
    const __m128i v16 = _mm256_castsi256_si128(v);
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch) {
        std::int32_t x = 0;
        for (; x + 64 <= width; x += 64) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), v);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x + 32), v);
        }
        // Fewer than 64 bytes remain here, so each smaller step runs at most once: width 120 is
        // covered as 64 + 32 + 16 + 8.
        if (x + 32 <= width) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), v); x += 32; }
        if (x + 16 <= width) { _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), v16); x += 16; }
        if (x < width) _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), v16); // width is a multiple of 8
    }
    // Clears the upper register halves so that later SSE code pays no transition penalty.
    _mm256_zeroupper();
}

template <bool prefetch>
void copyRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
              std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        std::int32_t x = 0;
        for (; x + 64 <= width; x += 64) {
            // Near a row's end this address lies beyond the row; a prefetch is only a hint and
            // does not fault.
            if constexpr (prefetch) _mm_prefetch(reinterpret_cast<const char*>(src + x + 384), _MM_HINT_NTA);
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 32));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x + 32), b);
        }
        if (x + 32 <= width) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)));
            x += 32;
        }
        if (x + 16 <= width) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)));
            x += 16;
        }
        if (x < width)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x)));
    }
    _mm256_zeroupper();
}

} // namespace

// The order follows the struct: fill, copy, then copyPrefetch.
const FillCopyImplementation fillCopy{&fill, &copyRows<false>, &copyRows<true>};

} // namespace om::kernels::avx2
