#pragma once
// The optimised 16-bit sobel, roberts, laplace and custom kernels, both threshold
// rules, written once over a vector type V and instantiated by edge_sse2.cpp and
// edge_avx2.cpp (internal linkage).
//
// Each source row is first copied into a padded row with its edge sample repeated on
// both sides, so that every output vector reads its neighbours at fixed offsets with
// no border case. Sums of 16-bit samples need more than 16 bits: each vector is widened
// into two halves of 32-bit lanes (widening and packing both work within 128-bit
// halves, so a pack of the halves restores the order).

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kernels/edge/edge.h"
#include "kernels/edge/tap_pairs.h"
#include "kernels/vector/rows.h"
#include "kernels/vector/thresholds.h"

namespace om::kernels {
namespace {

template <class W>
typename W::Vec abs32(typename W::Vec v)
{
    const typename W::Vec sign = W::template srai32<31>(v);
    return W::sub32(W::xor_(v, sign), sign);
}

// The nine samples around each lane of a vector (16-bit lanes): the row above at
// x - 1, x, x + 1, the row at x - 1, x, x + 1, the row below at x - 1, x, x + 1.
template <class W>
struct Nine16 {
    typename W::Vec tl, t, tr, l, z, r, bl, b, br;
};

// The same widened to 32-bit lanes, for one half of the vector.
template <class W>
struct Near {
    typename W::Vec tl, t, tr, l, z, r, bl, b, br;
};

template <class W, bool low>
Near<W> halfOf(const Nine16<W>& n)
{
    const typename W::Vec zero = W::zero();
    const auto w = [&](typename W::Vec v) { return low ? W::lo16(v, zero) : W::hi16(v, zero); };
    return {w(n.tl), w(n.t), w(n.tr), w(n.l), w(n.z), w(n.r), w(n.bl), w(n.b), w(n.br)};
}

template <class W>
typename W::Vec pack16(typename W::Vec lo, typename W::Vec hi);

// The fixed operators: sums of small multiples of the samples (below 2^21) in 32-bit
// lanes, both halves packed back.
template <class Magnitude>
struct Widened {
    template <class W>
    typename W::Vec operator()(const Nine16<W>& n) const
    {
        return pack16<W>(Magnitude::template of<W>(halfOf<W, true>(n)), Magnitude::template of<W>(halfOf<W, false>(n)));
    }
};

struct SobelMagnitude {
    static constexpr bool corners = false;
    template <class W>
    static typename W::Vec of(const Near<W>& n)
    {
        return W::srl32(abs32<W>(W::sub32(W::add32(n.r, n.b), W::add32(n.l, n.t))), 1);
    }
};

struct RobertsMagnitude {
    static constexpr bool corners = false;
    template <class W>
    static typename W::Vec of(const Near<W>& n)
    {
        return W::srl32(abs32<W>(W::sub32(W::add32(n.z, n.z), W::add32(n.r, n.b))), 1);
    }
};

struct LaplaceMagnitude {
    static constexpr bool corners = true;
    template <class W>
    static typename W::Vec of(const Near<W>& n)
    {
        const typename W::Vec ring = W::add32(W::add32(W::add32(n.tl, n.t), W::add32(n.tr, n.l)),
                                              W::add32(W::add32(n.r, n.bl), W::add32(n.b, n.br)));
        return W::srl32(abs32<W>(W::sub32(W::sll32(n.z, 3), ring)), 3);
    }
};

struct Sobel16 : Widened<SobelMagnitude> {
    static constexpr bool corners = false;
    static constexpr EdgeOperator index = EdgeSobel;
};
struct Roberts16 : Widened<RobertsMagnitude> {
    static constexpr bool corners = false;
    static constexpr EdgeOperator index = EdgeRoberts;
};
struct Laplace16 : Widened<LaplaceMagnitude> {
    static constexpr bool corners = true;
    static constexpr EdgeOperator index = EdgeLaplace;
};

// A custom matrix whose sums stay within a signed 32-bit lane (the sum of its absolute
// coefficients times the depth's largest sample below 2^31). The samples moved down by
// 2^15 (x XOR 0x8000, exact as signed 16-bit lanes) are multiplied and added in pairs
// of taps; the 2^15 times the coefficients' sum taken off is added back once. Partial
// sums wrap modulo 2^32, the total is exact. The magnitude |sum| / d, d = |normalize|
// (0 reads as 1), rounded down, is limited to the maximum after the pack: a shift for
// d = 2^k, else a single-precision division, exact while |sum| < 2^24 (then sum and
// d are exact floats, and the correctly rounded quotient of a quotient that is not
// an integer stays below the next integer: the gap, at least 1 / d, exceeds the
// rounding, at most |sum| / d x 2^-24).
template <class W>
struct CustomMatrix16 {
    static constexpr bool corners = true;
    CustomMatrix16(const std::int16_t* m, std::int32_t maximum)
        : bias(W::set16(static_cast<std::int16_t>(0x8000))), top(W::set16(static_cast<std::int16_t>(maximum))),
          shift(optimisedCustomShift(m[9]))
    {
        pairTaps<W>(m, pairs);
        std::int64_t sum = 0;
        for (int i = 0; i < 9; ++i) sum += m[i];
        // Modulo 2^32, as the lanes add.
        correction = W::set32(static_cast<std::int32_t>(static_cast<std::uint32_t>(sum * 32768)));
        const std::int32_t n = m[9];
        divisor = W::setf(static_cast<float>(n == 0 ? 1 : n < 0 ? -n : n));
        noLimit = W::setf(static_cast<float>(1 << 24));
    }
    // Whether the matrix's sums fit this kernel at this depth.
    static bool takes(const std::int16_t* m, std::int32_t maximum)
    {
        std::int64_t absSum = 0;
        for (int i = 0; i < 9; ++i) absSum += m[i] < 0 ? -std::int64_t{m[i]} : m[i];
        const int bits = optimisedCustomShift(m[9]) >= 0 ? 31 : 24;
        return absSum * maximum < (std::int64_t{1} << bits);
    }
    template <bool lo>
    typename W::Vec quarter(const Nine16<W>& n) const
    {
        const auto il = [&](typename W::Vec x, typename W::Vec y) {
            return lo ? W::lo16(W::xor_(x, bias), W::xor_(y, bias)) : W::hi16(W::xor_(x, bias), W::xor_(y, bias));
        };
        auto s = W::madd(il(n.tl, n.t), pairs[0]);
        s = W::add32(s, W::madd(il(n.tr, n.l), pairs[1]));
        s = W::add32(s, W::madd(il(n.z, n.r), pairs[2]));
        s = W::add32(s, W::madd(il(n.bl, n.b), pairs[3]));
        s = W::add32(s, W::madd(il(n.br, n.br), pairs[4]));
        const typename W::Vec magnitude = abs32<W>(W::add32(s, correction));
        return shift >= 0 ? W::srl32(magnitude, shift) : W::floorDivide(magnitude, noLimit, divisor);
    }
    typename W::Vec operator()(const Nine16<W>& n) const
    {
        return W::minu16(pack16<W>(quarter<true>(n), quarter<false>(n)), top);
    }
    typename W::Vec pairs[5]; // (first, second) coefficients in each 32-bit lane
    typename W::Vec correction, bias, top;
    typename W::Float divisor, noLimit;
    int shift;
};

// Non-negative 32-bit lanes packed into 16-bit ones, limited to 65535: the signed pack
// of the lanes moved down by 2^15 saturates at 32767, which moved back up is 65535.
template <class W>
typename W::Vec pack16(typename W::Vec lo, typename W::Vec hi)
{
    const typename W::Vec bias = W::set32(1 << 15);
    return W::xor_(W::packs32(W::sub32(lo, bias), W::sub32(hi, bias)), W::set16(static_cast<std::int16_t>(0x8000)));
}

// One padded row: sample -1 and sample `width` repeat the row's ends.
inline void padRow(std::uint16_t* padded, const std::uint8_t* row, std::int32_t width)
{
    std::memcpy(padded + 1, row, static_cast<std::size_t>(width) * 2);
    padded[0] = padded[1];
    padded[width + 1] = padded[width];
}

// Any width from 8 samples. `op` and `opNarrow` give the magnitudes of whole vectors
// and of 16 bytes; the rule (OptimisedThresholds16 or PlainThresholds16) maps them.
// A row whose width is not a multiple of the vector ends with 16 bytes that end at the
// row's end and overlap the step before, which then writes the same samples twice
// (both computed from the padded copies).
template <class V, template <class> class Rule, class Op, class OpNarrow>
void edgeRows16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                std::int32_t t1, std::int32_t t2, std::int32_t width, std::int32_t height, std::int32_t maximum,
                const Op& op, const OpNarrow& opNarrow)
{
    if (width <= 0 || height <= 0) return;
    const Rule<V> rule(t1, t2, maximum);
    const Rule<U8x16> ruleNarrow(t1, t2, maximum);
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
        const auto step = [&]<class W>(std::int32_t x, const auto& magnitudes, const Rule<W>& map) {
            // Byte offsets in the padded rows: x is sample x - 1, x + 2 sample x, x + 4 sample x + 1.
            Nine16<W> n{};
            n.t = W::load(a + x + 2), n.l = W::load(c + x), n.z = W::load(c + x + 2);
            n.r = W::load(c + x + 4), n.b = W::load(b + x + 2);
            if constexpr (std::remove_cvref_t<decltype(magnitudes)>::corners) {
                n.tl = W::load(a + x), n.tr = W::load(a + x + 4);
                n.bl = W::load(b + x), n.br = W::load(b + x + 4);
            }
            W::store(d + x, map(magnitudes(n)));
        };
        const std::int32_t bytes = width * 2;
        std::int32_t x = 0;
        // The row padded next is fetched meanwhile, so that its copy does not wait for it.
        const std::uint8_t* ahead = rowOf(y + 2 < height ? y + 2 : height - 1);
        for (; x + V::lanes <= bytes; x += V::lanes) {
            _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
            step.template operator()<V>(x, op, rule);
        }
        if constexpr (V::lanes > 16) {
            if (x + 16 <= bytes) {
                step.template operator()<U8x16>(x, opNarrow, ruleNarrow);
                x += 16;
            }
        }
        if (x < bytes) step.template operator()<U8x16>(bytes - 16, opNarrow, ruleNarrow);
        std::uint16_t* oldest = rows[0];
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = oldest;
    }
    V::leave();
}

// The fixed operators with either rule; below 8 samples the plain kernel.
template <class V, class Op, bool paired>
void edgeKernel16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                  std::int32_t height, std::int32_t maximum)
{
    if (width < 8) {
        const auto& rules = paired ? plain::edge16.pairedRule : plain::edge16.plainRule;
        rules[Op::index].kernel(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height, maximum);
    } else if constexpr (paired) {
        edgeRows16<V, OptimisedThresholds16>(dst, dstPitch, src, srcPitch, t1, t2, width, height, maximum, Op{}, Op{});
    } else {
        edgeRows16<V, PlainThresholds16>(dst, dstPitch, src, srcPitch, t1, t2, width, height, maximum, Op{}, Op{});
    }
}

// The custom operator where its sums fit 32-bit lanes at this depth (and, for a
// `normalize` that is not 2^k, single precision); the plain kernel (the same bytes) for
// the others. The paired rule of a `normalize` that is not 2^k is the plain rule, as at
// 8 bits.
template <class V, bool paired>
void customKernel16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                    std::int32_t height, std::int32_t maximum)
{
    const bool pairedApplies = paired && optimisedCustomShift(matrix[9]) >= 0;
    if (width < 8 || !CustomMatrix16<V>::takes(matrix, maximum)) {
        const auto& rules = paired ? plain::edge16.pairedRule : plain::edge16.plainRule;
        rules[EdgeCustom].kernel(dst, dstPitch, src, srcPitch, matrix, t1, t2, width, height, maximum);
        return;
    }
    const CustomMatrix16<V> op(matrix, maximum);
    const CustomMatrix16<U8x16> opNarrow(matrix, maximum);
    if (pairedApplies)
        edgeRows16<V, OptimisedThresholds16>(dst, dstPitch, src, srcPitch, t1, t2, width, height, maximum, op, opNarrow);
    else
        edgeRows16<V, PlainThresholds16>(dst, dstPitch, src, srcPitch, t1, t2, width, height, maximum, op, opNarrow);
}

// Both rules for any width (the paired rule is only chosen for multiples of 8).
template <class V>
constexpr EdgeImplementation makeEdge16()
{
    return {{{&edgeKernel16<V, Sobel16, false>},
             {&edgeKernel16<V, Roberts16, false>},
             {&edgeKernel16<V, Laplace16, false>},
             {&customKernel16<V, false>}},
            {{&edgeKernel16<V, Sobel16, true>},
             {&edgeKernel16<V, Roberts16, true>},
             {&edgeKernel16<V, Laplace16, true>},
             {&customKernel16<V, true>}}};
}

} // namespace
} // namespace om::kernels
