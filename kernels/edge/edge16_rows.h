#pragma once
// The optimised 16-bit sobel, roberts and laplace kernels (the optimised threshold
// rule), written once over a vector type V and instantiated by edge_sse2.cpp and
// edge_avx2.cpp (internal linkage).
//
// Each source row is first copied into a padded row with its edge sample repeated on
// both sides, so that every output vector reads its neighbours at fixed offsets with
// no border case. Sums of 16-bit samples need 18 bits: each vector is widened into two
// halves of 32-bit lanes (widening and packing both work within 128-bit halves, so a
// pack of the halves restores the order).

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernels/edge/edge.h"
#include "kernels/vector/rows.h"

namespace om::kernels {
namespace {

template <class W>
typename W::Vec abs32(typename W::Vec v)
{
    const typename W::Vec sign = W::template srai32<31>(v);
    return W::sub32(W::xor_(v, sign), sign);
}

// The neighbours of one half (32-bit lanes): the row above at x, the row at x - 1, x,
// x + 1, the row below at x, and the corners.
template <class W>
struct Near {
    typename W::Vec tl, t, tr, l, z, r, bl, b, br;
};

struct Sobel16 {
    static constexpr bool corners = false;
    template <class W>
    static typename W::Vec magnitude(const Near<W>& n)
    {
        return W::srl32(abs32<W>(W::sub32(W::add32(n.r, n.b), W::add32(n.l, n.t))), 1);
    }
};

struct Roberts16 {
    static constexpr bool corners = false;
    template <class W>
    static typename W::Vec magnitude(const Near<W>& n)
    {
        return W::srl32(abs32<W>(W::sub32(W::add32(n.z, n.z), W::add32(n.r, n.b))), 1);
    }
};

struct Laplace16 {
    static constexpr bool corners = true;
    template <class W>
    static typename W::Vec magnitude(const Near<W>& n)
    {
        const typename W::Vec ring = W::add32(W::add32(W::add32(n.tl, n.t), W::add32(n.tr, n.l)),
                                              W::add32(W::add32(n.r, n.bl), W::add32(n.b, n.br)));
        return W::srl32(abs32<W>(W::sub32(W::sll32(n.z, 3), ring)), 3);
    }
};

// 32-bit lanes below 2^16 packed into 16-bit ones, by the signed pack moved by 2^15.
template <class W>
typename W::Vec pack16(typename W::Vec lo, typename W::Vec hi)
{
    const typename W::Vec bias = W::set32(1 << 15);
    return W::xor_(W::packs32(W::sub32(lo, bias), W::sub32(hi, bias)), W::set16(static_cast<std::int16_t>(0x8000)));
}

// The optimised threshold rule: above both gives the full mask, above one the
// magnitude, neither 0.
template <class W>
typename W::Vec thresholds16(typename W::Vec m, typename W::Vec t1, typename W::Vec t2, typename W::Vec full)
{
    const typename W::Vec notAbove1 = W::cmpeq16(W::subsu16(m, t1), W::zero());
    const typename W::Vec notAbove2 = W::cmpeq16(W::subsu16(m, t2), W::zero());
    return W::or_(W::andnot(W::or_(notAbove1, notAbove2), full), W::and_(W::xor_(notAbove1, notAbove2), m));
}

// One padded row: sample -1 and sample `width` repeat the row's ends.
inline void padRow(std::uint16_t* padded, const std::uint8_t* row, std::int32_t width)
{
    std::memcpy(padded + 1, row, static_cast<std::size_t>(width) * 2);
    padded[0] = padded[1];
    padded[width + 1] = padded[width];
}

// The width is a multiple of 8 samples.
template <class V, class Op>
void edgeRows16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height, std::int32_t maximum)
{
    if (width <= 0 || height <= 0) return;
    const auto clampT = [](std::int32_t t) { return static_cast<std::int16_t>(t < 0 ? 0 : t > 65535 ? 65535 : t); };
    const typename V::Vec lo = V::set16(clampT(t1)), hi = V::set16(clampT(t2));
    const typename V::Vec full = V::set16(static_cast<std::int16_t>(maximum));
    const U8x16::Vec lo16 = U8x16::set16(clampT(t1)), hi16 = U8x16::set16(clampT(t2));
    const U8x16::Vec full16 = U8x16::set16(static_cast<std::int16_t>(maximum));
    // Three padded rows, reused from frame to frame by the thread.
    thread_local std::vector<std::uint16_t> ring;
    const std::size_t stride = static_cast<std::size_t>(width) + 2 + 16; // room for a vector's overread
    ring.resize(3 * stride);
    std::uint16_t* rows[3] = {ring.data(), ring.data() + stride, ring.data() + 2 * stride};
    const auto rowOf = [&](std::int32_t y) { return src + static_cast<std::ptrdiff_t>(y) * srcPitch; };
    padRow(rows[1], rowOf(0), width);
    std::memcpy(rows[0], rows[1], (static_cast<std::size_t>(width) + 2) * 2);
    for (std::int32_t y = 0; y < height; ++y) {
        if (y + 1 < height) padRow(rows[2], rowOf(y + 1), width);
        else std::memcpy(rows[2], rows[1], (static_cast<std::size_t>(width) + 2) * 2);
        const auto* a = reinterpret_cast<const std::uint8_t*>(rows[0]);
        const auto* c = reinterpret_cast<const std::uint8_t*>(rows[1]);
        const auto* b = reinterpret_cast<const std::uint8_t*>(rows[2]);
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        const auto step = [&]<class W>(std::int32_t x, typename W::Vec t1v, typename W::Vec t2v, typename W::Vec fullv) {
            // Byte offsets in the padded rows: x is sample x - 1, x + 2 sample x, x + 4 sample x + 1.
            const typename W::Vec zero = W::zero();
            Near<W> low{}, high{};
            const auto take = [&](typename W::Vec Near<W>::*field, const std::uint8_t* p) {
                const typename W::Vec v = W::load(p);
                low.*field = W::lo16(v, zero);
                high.*field = W::hi16(v, zero);
            };
            take(&Near<W>::t, a + x + 2), take(&Near<W>::l, c + x), take(&Near<W>::z, c + x + 2);
            take(&Near<W>::r, c + x + 4), take(&Near<W>::b, b + x + 2);
            if constexpr (Op::corners) {
                take(&Near<W>::tl, a + x), take(&Near<W>::tr, a + x + 4);
                take(&Near<W>::bl, b + x), take(&Near<W>::br, b + x + 4);
            }
            const typename W::Vec m = pack16<W>(Op::template magnitude<W>(low), Op::template magnitude<W>(high));
            W::store(d + x, thresholds16<W>(m, t1v, t2v, fullv));
        };
        const std::int32_t bytes = width * 2;
        std::int32_t x = 0;
        for (; x + V::lanes <= bytes; x += V::lanes) step.template operator()<V>(x, lo, hi, full);
        // A wider vector's last 16 bytes (the width is a multiple of 8 samples).
        if constexpr (V::lanes > 16)
            if (x < bytes) step.template operator()<U8x16>(x, lo16, hi16, full16);
        std::uint16_t* oldest = rows[0];
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = oldest;
    }
    V::leave();
}

template <class V, class Op>
void edgeKernel16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  const std::int16_t*, std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height,
                  std::int32_t maximum)
{
    edgeRows16<V, Op>(dst, dstPitch, src, srcPitch, t1, t2, width, height, maximum);
}

template <class V>
constexpr EdgeImplementation makeEdge16()
{
    return {{},
            {{&edgeKernel16<V, Sobel16>, 8}, {&edgeKernel16<V, Roberts16>, 8}, {&edgeKernel16<V, Laplace16>, 8}, {}}};
}

} // namespace
} // namespace om::kernels
