#pragma once
// Inflate and deflate on 16-bit samples, written once over the vector vocabulary and
// included by one translation unit per instruction set. The arithmetic is the plain
// kernels' (neighbourhood16.h): the excesses of the neighbours beyond the centre,
// clipped at 0, their sum E (below 2^19, so in 32-bit lanes) and their count k, and
// floor(E / k) (deflate: floor((E + k - 1) / k)) divided in single precision as the
// plain kernels divide, so that the bytes are theirs. Everything here has internal
// linkage, so that the copies built for different instruction sets never mix.

#include <cstdint>

#include "kernels/morphology/morphology.h"
#include "kernels/vector/sse2.h"

namespace om::kernels {
namespace {

template <class V>
struct Average16Constants {
    using Vec = typename V::Vec;
    Vec eight = V::set16(8);
    Vec one = V::set16(1);
    Vec low16 = V::set32(0xFFFF); // the even samples of 32-bit lanes
    Vec first = V::firstLane16(); // the lanes a row's end sample is kept in
    Vec last = V::lastLane16();
    Vec limit;
};

// The results for the vector of centres v with its eight neighbours n.
template <class V, bool brighter>
inline typename V::Vec average16(const typename V::Vec (&n)[8], typename V::Vec v, const Average16Constants<V>& k)
{
    using Vec = typename V::Vec;
    const Vec zero = V::zero();
    Vec e[8];
    for (int i = 0; i < 8; ++i) e[i] = brighter ? V::subsu16(n[i], v) : V::subsu16(v, n[i]);

    // k = 8 - (the neighbours with no excess, each -1 from the comparison). Sums as
    // trees, so that the next block's work can overlap this one's.
    Vec u[8];
    for (int i = 0; i < 8; ++i) u[i] = V::cmpeq16(e[i], zero);
    const Vec count = V::add16(k.eight, V::add16(V::add16(V::add16(u[0], u[1]), V::add16(u[2], u[3])),
                                                 V::add16(V::add16(u[4], u[5]), V::add16(u[6], u[7]))));

    // The sums in 32-bit lanes: the even samples' excesses masked in place, the odd
    // ones' shifted down, with no shuffle (the instructions that widen and pack all
    // compete for one port); the two quotients are put back together the same way.
    const auto even = [&](Vec x) { return V::and_(x, k.low16); };
    const auto odd = [](Vec x) { return V::template srli32<16>(x); };
    const auto sum8 = [&](const auto& part) {
        return V::add32(V::add32(V::add32(part(e[0]), part(e[1])), V::add32(part(e[2]), part(e[3]))),
                        V::add32(V::add32(part(e[4]), part(e[5])), V::add32(part(e[6]), part(e[7]))));
    };
    Vec se = sum8(even), so = sum8(odd);
    if (!brighter) {
        // + k - 1 where k >= 1; for k = 0 the sum is 0 and so is the dividend.
        const Vec up = V::subsu16(count, k.one);
        se = V::add32(se, even(up));
        so = V::add32(so, odd(up));
    }
    // k = 0 divides 0 by 1.
    const Vec divisor = V::maxu16(count, k.one);
    // Every quotient is an average of 16-bit excesses, at most 65535.
    const Vec q = V::or_(V::divideByCount32(se, even(divisor)),
                         V::template slli32<16>(V::divideByCount32(so, odd(divisor))));
    const Vec move = V::minu16(q, k.limit);
    return brighter ? V::add16(v, move) : V::sub16(v, move);
}

// The vector at p of a row with its left and right neighbours; at the row's first
// (last) sample the missing neighbour is that sample itself, shifted in from the
// register rather than read.
template <class V, bool atLeft, bool atRight>
inline typename V::Vec across16(const std::uint8_t* p, const Average16Constants<V>& k, typename V::Vec& left,
                                typename V::Vec& right)
{
    const typename V::Vec c = V::load(p);
    left = atLeft ? V::or_(V::fromLeft16(c), V::and_(c, k.first)) : V::load(p - 2);
    right = atRight ? V::or_(V::fromRight16(c), V::and_(c, k.last)) : V::load(p + 2);
    return c;
}

template <class V, bool brighter, bool atLeft, bool atRight>
inline void block16(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* c, const std::uint8_t* b,
                    const Average16Constants<V>& k)
{
    using Vec = typename V::Vec;
    Vec n[8], v;
    n[1] = across16<V, atLeft, atRight>(a, k, n[0], n[2]);
    v = across16<V, atLeft, atRight>(c, k, n[3], n[4]);
    n[6] = across16<V, atLeft, atRight>(b, k, n[5], n[7]);
    V::store(d, average16<V, brighter>(n, v, k));
}

// Any width from one vector (V::lanes bytes): the blocks between the first and the
// last read their neighbours in place; the last block ends at the row's end and may
// overlap the one before, which then writes the same samples twice. Nothing outside
// either rectangle is touched. The width is in samples; the walk in bytes.
template <class V, bool brighter>
void averageRectangle16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                        std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    Average16Constants<V> k;
    const std::int32_t t = threshold < 0 ? 0 : threshold > 65535 ? 65535 : threshold;
    k.limit = V::set16(static_cast<std::int16_t>(t));
    const std::int32_t last = width * 2 - V::lanes;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* c = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
        const std::uint8_t* a = y > 0 ? c - srcPitch : c;
        const std::uint8_t* b = y + 1 < height ? c + srcPitch : c;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        if (last == 0) {
            block16<V, brighter, true, true>(d, a, c, b, k);
            continue;
        }
        block16<V, brighter, true, false>(d, a, c, b, k);
        for (std::int32_t x = V::lanes; x < last; x += V::lanes)
            block16<V, brighter, false, false>(d + x, a + x, c + x, b + x, k);
        block16<V, brighter, false, true>(d + last, a + last, c + last, b + last, k);
    }
}

// The whole kernel for the instruction sets up to 16 bytes wide: 8 samples a step, 4
// for narrower rectangles, the plain kernel below 4. A wider set puts its own vector
// in front.
template <bool brighter>
void averageNarrow16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                     std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return;
    if (width * 2 >= U8x16::lanes) averageRectangle16<U8x16, brighter>(dst, dstPitch, src, srcPitch, threshold, width, height);
    else if (width * 2 >= U8x8::lanes)
        averageRectangle16<U8x8, brighter>(dst, dstPitch, src, srcPitch, threshold, width, height);
    else (brighter ? plain::average16.inflate : plain::average16.deflate)
        .kernel(dst, dstPitch, src, srcPitch, threshold, width, height);
}

} // namespace
} // namespace om::kernels
