/*
 * Runs the shared band walk of the square kernels on 32-byte vectors. Vec32 supplies the loads,
 * stores and byte operations that squareRectangle and the two rules call. squareWide, instantiated
 * once per rule, takes that walk from 32 samples up and leaves narrower or empty regions to
 * squareNarrow.
 */
#include <immintrin.h>

#include "kernels/morphology/square_impl.h"
#include "kernels/morphology/square_simd.h"

namespace om::kernels::avx2 {

namespace {

struct Vec32 {
    using T = __m256i;
    static constexpr std::int32_t size = 32;
    static T load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(std::uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T splat(std::int32_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static T max(T a, T b) { return _mm256_max_epu8(a, b); }
    static T min(T a, T b) { return _mm256_min_epu8(a, b); }
    static T addSaturated(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T subtractSaturated(T a, T b) { return _mm256_subs_epu8(a, b); }
    static T bitOr(T a, T b) { return _mm256_or_si256(a, b); }
    static T zero() { return _mm256_setzero_si256(); }
    // Byte shifts across the two 128-bit lanes: the byte that crosses comes from the
    // other lane (or is 0 at the vector's end).
    static T fromLeft(T c) { return _mm256_alignr_epi8(c, _mm256_permute2x128_si256(c, c, 0x08), 15); }
    // 0x81 moves the high lane down and zeros the high half, so byte 15 receives byte 16 of c and
    // byte 31 receives 0.
    static T fromRight(T c) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(c, c, 0x81), c, 1); }
    static T firstByte() { return _mm256_setr_epi64x(0xFF, 0, 0, 0); }
    static T lastByte() { return _mm256_setr_epi64x(0, 0, 0, static_cast<long long>(0xFF00000000000000ull)); }
};

template <class Op>
void squareWide(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    // At width 40 the columns start at 0 and 8, overlapping by 24 bytes.
    if (width >= Vec32::size && height > 0) {
        squareRectangle<Vec32, Op>(dst, dstPitch, src, srcPitch, threshold, width, height);
        // Clears the upper register halves, sparing later SSE code the transition penalty.
        _mm256_zeroupper();
    } else {
        squareNarrow<Op>(dst, dstPitch, src, srcPitch, threshold, width, height);
    }
}

} // namespace

const SquareImplementation square{&squareWide<Largest>, &squareWide<Smallest>};

} // namespace om::kernels::avx2
