// Inflate and deflate with AVX2 (this file is compiled with -mavx2), written once over
// the vector vocabulary and instantiated for 32 and 16 samples a step. The arithmetic
// is the plain kernels' (neighbourhood.h): the excesses of the neighbours beyond the
// centre, clipped at 0, their sum E and their count k, and the quotient
// floor(2E x m / 65536) with m = ceil(32768 / k), exact for every E and k a sample can
// meet. Everything here has internal linkage and calls nothing inline from elsewhere,
// so no code built for AVX2 can stand in for baseline code.

#include <immintrin.h>

#include <cstdint>

#include "kernels/morphology/inflate_simd.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

namespace {

using u8 = std::uint8_t;
using i32 = std::int32_t;

// The byte-pair instructions the vocabulary has no names for.
template <class V>
struct Pairs;

template <>
struct Pairs<U8x32> {
    using Vec = __m256i;
    static Vec lo(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
    static Vec hi(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
    static Vec madd(Vec a, Vec b) { return _mm256_maddubs_epi16(a, b); }
    static Vec cmpeq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static Vec add8(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
    static Vec sub8(Vec a, Vec b) { return _mm256_sub_epi8(a, b); }
    static Vec lookup(Vec table, Vec index) { return _mm256_shuffle_epi8(table, index); }
    static Vec mulhi(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
    static Vec table(__m128i t) { return _mm256_broadcastsi128_si256(t); }
};

template <>
struct Pairs<U8x16> {
    using Vec = __m128i;
    static Vec lo(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
    static Vec hi(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
    static Vec madd(Vec a, Vec b) { return _mm_maddubs_epi16(a, b); }
    static Vec cmpeq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static Vec add8(Vec a, Vec b) { return _mm_add_epi8(a, b); }
    static Vec sub8(Vec a, Vec b) { return _mm_sub_epi8(a, b); }
    static Vec lookup(Vec table, Vec index) { return _mm_shuffle_epi8(table, index); }
    static Vec mulhi(Vec a, Vec b) { return _mm_mulhi_epu16(a, b); }
    static Vec table(__m128i t) { return t; }
};

template <class V>
struct Constants {
    using Vec = typename V::Vec;
    using P = Pairs<V>;
    // The multiplier's high and low bytes by count 0..8 (0 for an empty count, so that
    // its quotient is 0 whatever the dividend).
    Vec mHigh = P::table(_mm_setr_epi8(0, static_cast<char>(0x80), 0x40, 0x2A, 0x20, 0x19, 0x15, 0x12, 0x10, 0, 0, 0,
                                       0, 0, 0, 0));
    Vec mLow = P::table(_mm_setr_epi8(0, 0, 0, static_cast<char>(0xAB), 0, static_cast<char>(0x9A), 0x56, 0x4A, 0, 0,
                                      0, 0, 0, 0, 0, 0));
    Vec twos = V::set8(2); // the pair sums come out doubled, as the quotient wants them
    Vec eight = V::set8(8);
    Vec fourteen = V::set8(14);
    Vec first = V::firstByte(); // the lanes a row's end sample is kept in
    Vec last = V::lastByte();
    Vec limit;
};

// The results for the vector of centres v with its eight neighbours n.
template <class V, bool brighter>
inline typename V::Vec average(const typename V::Vec (&n)[8], typename V::Vec v, const Constants<V>& k)
{
    using Vec = typename V::Vec;
    using P = Pairs<V>;
    Vec e[8];
    for (int i = 0; i < 8; ++i) e[i] = brighter ? V::subsu8(n[i], v) : V::subsu8(v, n[i]);

    // -(8 - k): every neighbour not counted (excess 0) adds -1.
    Vec uncounted = P::cmpeq(e[0], V::zero());
    for (int i = 1; i < 8; ++i) uncounted = P::add8(uncounted, P::cmpeq(e[i], V::zero()));
    const Vec count = P::add8(k.eight, uncounted);

    // Pairs of excesses interleaved and summed at once, doubled, into 16-bit lanes: lo
    // holds the first eight samples of each 128-bit half, hi the last eight, which the
    // final pack puts back in order. 2E <= 4080.
    Vec lo = P::madd(P::lo(e[0], e[1]), k.twos);
    Vec hi = P::madd(P::hi(e[0], e[1]), k.twos);
    for (int i = 2; i < 8; i += 2) {
        lo = V::add16(lo, P::madd(P::lo(e[i], e[i + 1]), k.twos));
        hi = V::add16(hi, P::madd(P::hi(e[i], e[i + 1]), k.twos));
    }
    if (!brighter) {
        // Rounds the quotient up: 2(E + k - 1). The byte 2k - 2 = 2(k - 8) + 14 wraps to
        // 254 for k = 0, whose multiplier is 0.
        const Vec bias = P::add8(P::add8(uncounted, uncounted), k.fourteen);
        lo = V::add16(lo, V::lo8(bias));
        hi = V::add16(hi, V::hi8(bias));
    }
    const Vec mh = P::lookup(k.mHigh, count), ml = P::lookup(k.mLow, count);
    const Vec qlo = P::mulhi(lo, P::lo(ml, mh));
    const Vec qhi = P::mulhi(hi, P::hi(ml, mh));
    // Every quotient is at most 255 (an average of bytes), so the pack is exact.
    const Vec move = V::minu8(V::packus16(qlo, qhi), k.limit);
    return brighter ? P::add8(v, move) : P::sub8(v, move);
}

// The vector at p of a row with its left and right neighbours; at the row's first
// (last) sample the missing neighbour is that sample itself, shifted in from the
// register rather than read.
template <class V, bool atLeft, bool atRight>
inline typename V::Vec across(const u8* p, const Constants<V>& k, typename V::Vec& left, typename V::Vec& right)
{
    const typename V::Vec c = V::load(p);
    left = atLeft ? V::or_(V::fromLeft(c), V::and_(c, k.first)) : V::load(p - 1);
    right = atRight ? V::or_(V::fromRight(c), V::and_(c, k.last)) : V::load(p + 1);
    return c;
}

template <class V, bool brighter, bool atLeft, bool atRight>
inline void block(u8* d, const u8* a, const u8* c, const u8* b, const Constants<V>& k)
{
    using Vec = typename V::Vec;
    Vec n[8], v;
    n[1] = across<V, atLeft, atRight>(a, k, n[0], n[2]);
    v = across<V, atLeft, atRight>(c, k, n[3], n[4]);
    n[6] = across<V, atLeft, atRight>(b, k, n[5], n[7]);
    V::store(d, average<V, brighter>(n, v, k));
}

// Any width from V::lanes: the blocks between the first and the last read their
// neighbours in place; the last block ends at the row's end and may overlap the one
// before, which then writes the same bytes twice. Nothing outside either rectangle is
// touched.
template <class V, bool brighter>
void averageRectangle(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, i32 threshold, i32 width, i32 height)
{
    Constants<V> k;
    const i32 t = threshold < 0 ? 0 : threshold > 255 ? 255 : threshold;
    k.limit = V::set8(static_cast<u8>(t));
    const i32 last = width - V::lanes;
    for (i32 y = 0; y < height; ++y) {
        const u8* c = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
        const u8* a = y > 0 ? c - srcPitch : c;
        const u8* b = y + 1 < height ? c + srcPitch : c;
        u8* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        if (last == 0) {
            block<V, brighter, true, true>(d, a, c, b, k);
            continue;
        }
        block<V, brighter, true, false>(d, a, c, b, k);
        for (i32 x = V::lanes; x < last; x += V::lanes)
            block<V, brighter, false, false>(d + x, a + x, c + x, b + x, k);
        block<V, brighter, false, true>(d + last, a + last, c + last, b + last, k);
    }
}

// 32 samples a step, 16 for the narrower rectangles, the portable kernel below 16. A
// version 16 samples a step at every width measured no faster on processors that run
// 256-bit instructions as two halves.
template <bool brighter>
void averageAvx2(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, i32 threshold, i32 width, i32 height)
{
    if (width <= 0 || height <= 0) return;
    if (width >= U8x32::lanes) averageRectangle<U8x32, brighter>(dst, dstPitch, src, srcPitch, threshold, width, height);
    else if (width >= U8x16::lanes)
        averageRectangle<U8x16, brighter>(dst, dstPitch, src, srcPitch, threshold, width, height);
    else (brighter ? &inflatePlain : &deflatePlain)(dst, dstPitch, src, srcPitch, threshold, width, height);
    _mm256_zeroupper();
}

} // namespace

const AverageImplementation average{&averageAvx2<true>, &averageAvx2<false>};

} // namespace om::kernels::avx2
