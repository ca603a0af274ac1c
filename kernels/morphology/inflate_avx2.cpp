// Inflate and deflate with AVX2 (this file is compiled with -mavx2), written once over
// the vector vocabulary and instantiated for 32 and 16 samples a step. The arithmetic
// is the plain kernels' (neighbourhood.h): the excesses of the neighbours beyond the
// centre, clipped at 0, their sum E and their count k, and the quotient
// floor(2E x m / 65536) with m = ceil(32768 / k), exact for every E and k a sample can
// meet. Everything here, the vocabulary included, has internal linkage, so no code
// built for AVX2 can stand in for baseline code; the only calls out are to the portable
// kernels, for regions narrower than 16.

#include <immintrin.h>

#include <cstdint>

#include "kernels/morphology/morphology.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

namespace {

using u8 = std::uint8_t;
using i32 = std::int32_t;

// The SSSE3 instructions the kernel needs, at both widths (the vocabulary has SSE2).
template <class V>
struct Ssse3;

template <>
struct Ssse3<U8x32> {
    using Vec = __m256i;
    static Vec madd(Vec a, Vec b) { return _mm256_maddubs_epi16(a, b); }
    static Vec lookup(Vec table, Vec index) { return _mm256_shuffle_epi8(table, index); }
    static Vec table(__m128i t) { return _mm256_broadcastsi128_si256(t); }
};

template <>
struct Ssse3<U8x16> {
    using Vec = __m128i;
    static Vec madd(Vec a, Vec b) { return _mm_maddubs_epi16(a, b); }
    static Vec lookup(Vec table, Vec index) { return _mm_shuffle_epi8(table, index); }
    static Vec table(__m128i t) { return t; }
};

template <class V>
struct Constants {
    using Vec = typename V::Vec;
    using P = Ssse3<V>;
    // The multiplier's high and low bytes by count 0..8 (0 for an empty count, so that
    // its quotient is 0 whatever the dividend).
    Vec mHigh = P::table(_mm_setr_epi8(0, static_cast<char>(0x80), 0x40, 0x2A, 0x20, 0x19, 0x15, 0x12, 0x10, 0, 0, 0,
                                       0, 0, 0, 0));
    Vec mLow = P::table(_mm_setr_epi8(0, 0, 0, static_cast<char>(0xAB), 0, static_cast<char>(0x9A), 0x56, 0x4A, 0, 0,
                                      0, 0, 0, 0, 0, 0));
    Vec twos = V::set8(2); // the pair sums come out doubled, as the quotient wants them
    Vec eight = V::set8(8);
    Vec one = V::set8(1);
    Vec two16 = V::set16(2);
    Vec first = V::firstByte(); // the lanes a row's end sample is kept in
    Vec last = V::lastByte();
    Vec limit;
};

// The results for the vector of centres v with its eight neighbours n.
template <class V, bool brighter>
inline typename V::Vec average(const typename V::Vec (&n)[8], typename V::Vec v, const Constants<V>& k)
{
    using Vec = typename V::Vec;
    using P = Ssse3<V>;
    Vec e[8];
    for (int i = 0; i < 8; ++i) e[i] = brighter ? V::subsu8(n[i], v) : V::subsu8(v, n[i]);

    // -(8 - k): every neighbour not counted (excess 0) adds -1. The sums are taken as
    // trees, not chains, so that the next block's work can overlap this one's.
    Vec u[8];
    for (int i = 0; i < 8; ++i) u[i] = V::cmpeq8(e[i], V::zero());
    const Vec uncounted = V::add8(V::add8(V::add8(u[0], u[1]), V::add8(u[2], u[3])),
                                  V::add8(V::add8(u[4], u[5]), V::add8(u[6], u[7])));
    const Vec count = V::add8(k.eight, uncounted);

    // Pairs of excesses interleaved and summed at once, doubled, into 16-bit lanes: lo
    // holds the first eight samples of each 128-bit half, hi the last eight, which the
    // final pack puts back in order. 2E <= 4080.
    Vec pl[4], ph[4];
    for (int i = 0; i < 4; ++i) {
        pl[i] = P::madd(V::interleaveLo8(e[2 * i], e[2 * i + 1]), k.twos);
        ph[i] = P::madd(V::interleaveHi8(e[2 * i], e[2 * i + 1]), k.twos);
    }
    Vec lo = V::add16(V::add16(pl[0], pl[1]), V::add16(pl[2], pl[3]));
    Vec hi = V::add16(V::add16(ph[0], ph[1]), V::add16(ph[2], ph[3]));
    if (!brighter) {
        // Rounds the quotient up: ceil(E / k) = floor((E - 1) / k) + 1 for E >= k >= 1.
        // 2(E - 1) wraps for E = 0, where k = 0 and the multiplier is 0.
        lo = V::sub16(lo, k.two16);
        hi = V::sub16(hi, k.two16);
    }
    const Vec mh = P::lookup(k.mHigh, count), ml = P::lookup(k.mLow, count);
    const Vec qlo = V::mulhiu16(lo, V::interleaveLo8(ml, mh));
    const Vec qhi = V::mulhiu16(hi, V::interleaveHi8(ml, mh));
    // Every quotient is at most 255 (an average of bytes), so the pack is exact; the
    // 1 deflate adds back where k >= 1 keeps it at most 255 too.
    Vec q = V::packus16(qlo, qhi);
    if (!brighter) q = V::add8(q, V::minu8(count, k.one));
    const Vec move = V::minu8(q, k.limit);
    return brighter ? V::add8(v, move) : V::sub8(v, move);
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

constinit const AverageImplementation average{{&averageAvx2<true>}, {&averageAvx2<false>}};

} // namespace om::kernels::avx2
