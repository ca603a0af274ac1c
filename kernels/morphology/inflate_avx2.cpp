// Inflate and deflate, 32 samples at a time with AVX2 (this file is compiled with
// -mavx2). The arithmetic is the plain kernels' (neighbourhood.h): the excesses of the
// neighbours beyond the centre, clipped at 0, their sum E and their count k, and the
// quotient floor(2E x m / 65536) with m = ceil(32768 / k), exact for every E and k a
// sample can meet. Everything here has internal linkage and calls nothing inline from
// elsewhere, so no code built for AVX2 can stand in for baseline code.

#include <immintrin.h>

#include <cstdint>

#include "kernels/morphology/inflate_simd.h"

namespace om::kernels::avx2 {

namespace {

using u8 = std::uint8_t;
using i32 = std::int32_t;

constexpr i32 lanes = 32;

inline __m256i load(const u8* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// The multiplier's high and low bytes by count 0..8 (0 for an empty count, so that its
// quotient is 0 whatever the dividend); the same table in both 128-bit lanes.
inline __m256i multiplierBytes(bool high)
{
    const __m128i hi = _mm_setr_epi8(0, static_cast<char>(0x80), 0x40, 0x2A, 0x20, 0x19, 0x15, 0x12, 0x10, 0, 0, 0, 0,
                                     0, 0, 0);
    const __m128i lo = _mm_setr_epi8(0, 0, 0, static_cast<char>(0xAB), 0, static_cast<char>(0x9A), 0x56, 0x4A, 0, 0, 0,
                                     0, 0, 0, 0, 0);
    return _mm256_broadcastsi128_si256(high ? hi : lo);
}

struct Constants {
    __m256i mHigh = multiplierBytes(true);
    __m256i mLow = multiplierBytes(false);
    __m256i ones = _mm256_set1_epi8(1);
    __m256i eight = _mm256_set1_epi8(8);
    __m256i one16 = _mm256_set1_epi16(1);
    __m256i limit;
};

// The 32 results of the samples at c, with a and b the rows above and below; each
// pointer may be read from one byte before to one byte after its 32 samples.
template <bool brighter>
inline __m256i average32(const u8* a, const u8* c, const u8* b, const Constants& k)
{
    const __m256i v = load(c);
    const __m256i n[8] = {load(a - 1), load(a), load(a + 1), load(c - 1), load(c + 1), load(b - 1), load(b), load(b + 1)};
    __m256i e[8];
    for (int i = 0; i < 8; ++i) e[i] = brighter ? _mm256_subs_epu8(n[i], v) : _mm256_subs_epu8(v, n[i]);

    // -(8 - k): every neighbour not counted (excess 0) adds -1.
    __m256i uncounted = _mm256_cmpeq_epi8(e[0], _mm256_setzero_si256());
    for (int i = 1; i < 8; ++i) uncounted = _mm256_add_epi8(uncounted, _mm256_cmpeq_epi8(e[i], _mm256_setzero_si256()));
    const __m256i count = _mm256_add_epi8(k.eight, uncounted);

    // Pairs of excesses interleaved and summed at once into 16-bit lanes: lo holds the
    // samples 0-7 and 16-23, hi 8-15 and 24-31, which the final pack puts back in order.
    __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(e[0], e[1]), k.ones);
    __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(e[0], e[1]), k.ones);
    for (int i = 2; i < 8; i += 2) {
        lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(e[i], e[i + 1]), k.ones));
        hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(e[i], e[i + 1]), k.ones));
    }
    if (!brighter) {
        // Rounds the quotient up: E + k - 1 (wrapping for k = 0, whose multiplier is 0).
        const __m256i zero = _mm256_setzero_si256();
        lo = _mm256_sub_epi16(_mm256_add_epi16(lo, _mm256_unpacklo_epi8(count, zero)), k.one16);
        hi = _mm256_sub_epi16(_mm256_add_epi16(hi, _mm256_unpackhi_epi8(count, zero)), k.one16);
    }
    const __m256i mh = _mm256_shuffle_epi8(k.mHigh, count), ml = _mm256_shuffle_epi8(k.mLow, count);
    const __m256i qlo = _mm256_mulhi_epu16(_mm256_slli_epi16(lo, 1), _mm256_unpacklo_epi8(ml, mh));
    const __m256i qhi = _mm256_mulhi_epu16(_mm256_slli_epi16(hi, 1), _mm256_unpackhi_epi8(ml, mh));
    // Every quotient is at most 255 (an average of bytes), so the pack is exact.
    const __m256i move = _mm256_min_epu8(_mm256_packus_epi16(qlo, qhi), k.limit);
    return brighter ? _mm256_add_epi8(v, move) : _mm256_sub_epi8(v, move);
}

// Row by row: the first and the last block of each row go through copies of the three
// rows with the edge sample repeated one place beyond the region, the blocks between
// read their neighbours in place. Nothing outside either rectangle is touched.
template <bool brighter>
void averageRectangle(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, i32 threshold, i32 width, i32 height)
{
    if (width <= 0 || height <= 0) return;
    Constants k;
    const i32 t = threshold < 0 ? 0 : threshold > 255 ? 255 : threshold;
    k.limit = _mm256_set1_epi8(static_cast<char>(t));
    alignas(32) u8 padded[3][lanes + 2] = {};
    alignas(32) u8 out[lanes];

    for (i32 y = 0; y < height; ++y) {
        const u8* rows[3];
        rows[1] = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
        rows[0] = y > 0 ? rows[1] - srcPitch : rows[1];
        rows[2] = y + 1 < height ? rows[1] + srcPitch : rows[1];
        u8* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;

        const auto edgeBlock = [&](i32 x, i32 n) {
            for (int r = 0; r < 3; ++r) {
                padded[r][0] = rows[r][x > 0 ? x - 1 : 0];
                __builtin_memcpy(&padded[r][1], rows[r] + x, static_cast<std::size_t>(n));
                padded[r][n + 1] = rows[r][x + n < width ? x + n : width - 1];
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(out),
                               average32<brighter>(&padded[0][1], &padded[1][1], &padded[2][1], k));
            __builtin_memcpy(d + x, out, static_cast<std::size_t>(n));
        };

        const i32 first = width < lanes ? width : lanes;
        edgeBlock(0, first);
        i32 x = first;
        // In place while the block's right neighbour (x + lanes) is inside the row.
        for (; x + lanes < width; x += lanes)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                                average32<brighter>(rows[0] + x, rows[1] + x, rows[2] + x, k));
        if (x < width) edgeBlock(x, width - x);
    }
    _mm256_zeroupper();
}

void inflateAvx2(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, i32 threshold, i32 width, i32 height)
{
    averageRectangle<true>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

void deflateAvx2(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, i32 threshold, i32 width, i32 height)
{
    averageRectangle<false>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

} // namespace

const AverageImplementation average{&inflateAvx2, &deflateAvx2};

} // namespace om::kernels::avx2
