/*
 * Fills and copies byte rectangles with 16-byte vectors, taking 64 bytes per iteration, then 16,
 * then a final 8. Pitches advance the row pointers separately from the width, so padding is not
 * written. Widths must be multiples of 8, because the tail moves 8 bytes whatever is left.
 */
#include <emmintrin.h>

#include <cstring>

#include "kernels/framework/fill_copy_simd.h"

namespace om::kernels::sse2 {

namespace {

// Stores the low 8 bytes of v; p needs no alignment.
inline void store8(std::uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

void fill(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height, std::uint8_t value)
{
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch) {
        std::int32_t x = 0;
        for (; x + 64 <= width; x += 64) {
            auto* p = reinterpret_cast<__m128i*>(dst + x);
            _mm_storeu_si128(p, v);
            _mm_storeu_si128(p + 1, v);
            _mm_storeu_si128(p + 2, v);
            _mm_storeu_si128(p + 3, v);
        }
        // Runs up to three times after the 64-byte loop: width 120 leaves 56 bytes, three stores
        // here and 8 for the tail.
        for (; x + 16 <= width; x += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), v);
        if (x < width) store8(dst + x, v); // width is a multiple of 8
    }
}

template <bool prefetch>
void copyRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
              std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        std::int32_t x = 0;
        for (; x + 64 <= width; x += 64) {
            // One hint per 64-byte block, chosen at compile time so that the plain copy carries no
            // test for it.
            if constexpr (prefetch) _mm_prefetch(reinterpret_cast<const char*>(src + x + 384), _MM_HINT_NTA);
            const auto* s = reinterpret_cast<const __m128i*>(src + x);
            // All four loads come before the first store, so a block is read whole before any of
            // it is written.
            const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1), c = _mm_loadu_si128(s + 2),
                          d = _mm_loadu_si128(s + 3);
            auto* p = reinterpret_cast<__m128i*>(dst + x);
            _mm_storeu_si128(p, a);
            _mm_storeu_si128(p + 1, b);
            _mm_storeu_si128(p + 2, c);
            _mm_storeu_si128(p + 3, d);
        }
        for (; x + 16 <= width; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)));
        // The 8-byte load keeps the read within the row, where a 16-byte one would pass its end.
        if (x < width) store8(dst + x, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x)));
    }
}

} // namespace

const FillCopyImplementation fillCopy{&fill, &copyRows<false>, &copyRows<true>};

} // namespace om::kernels::sse2
