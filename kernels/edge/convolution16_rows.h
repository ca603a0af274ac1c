#pragma once
// The 16-bit convolution written once over a vector type V (U8x16, U8x32): the plain
// kernel's order of work (each source row padded and filtered horizontally once into
// a ring of vcount rows, the window's ring rows then giving one output row), on groups
// of V::lanes / 2 samples. Rows are computed in whole groups, so the samples past the
// width are computed from what the working rows hold and never stored; the source is
// read and the destination written only inside the rectangle.
//
// Integer lists take the 32-bit routes of convolution16_plan.h, others the plain
// kernel. Floating-point lists of non-negative dyadic coefficients with a normaliser
// that is a power of two take the integer rows (convolution16_plan.h proves the
// bytes); others take double lanes with the plain kernel's operations
// in its order (no multiply and add is fused: these files are built without FMA), so
// every sum is the plain kernel's; where every sum is exact in single precision
// (convolution_float_exact.h, samples up to 65535) they take float lanes, which then
// hold the very same values.
//
// Included by one file per instruction set: internal linkage throughout, and nothing
// from the standard library (see convolution16_plan.h).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/edge/convolution16.h"
#include "kernels/edge/convolution16_plan.h"
#include "kernels/edge/convolution_float_exact.h"
#include "kernels/vector/sse2.h"

namespace om::kernels::convolution16 {
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using i32 = std::int32_t;

// Fixed counts up to this are unrolled with their coefficients in registers.
constexpr i32 maxFused = 5;

template <class T>
const u8* bytes(const T* p)
{
    return reinterpret_cast<const u8*>(p);
}
template <class T>
u8* bytes(T* p)
{
    return reinterpret_cast<u8*>(p);
}

template <class T>
T* scratchOf(int slot, std::size_t count)
{
    return static_cast<T*>(scratch(slot, count * sizeof(T)));
}

// The lanes of one register for each working type.
template <class V, class T>
struct Lanes;
template <class V>
struct Lanes<V, double> {
    using R = typename V::Double;
    static constexpr i32 count = V::lanes / 8;
    static R set(double c) { return V::setd(c); }
    static R load(const double* p) { return V::loadd(p); }
    static void store(double* p, R r) { V::stored(p, r); }
    static R add(R a, R b) { return V::addd(a, b); }
    static R mul(R a, R b) { return V::muld(a, b); }
    static void convert(double* out, typename V::Vec samples)
    {
        typename V::Double d[4];
        V::doublesOf16(samples, d);
        for (int j = 0; j < 4; ++j) V::stored(out + j * count, d[j]);
    }
};
template <class V>
struct Lanes<V, float> {
    using R = typename V::Float;
    static constexpr i32 count = V::lanes / 4;
    static R set(float c) { return V::setf(c); }
    static R load(const float* p) { return V::loadf(p); }
    static void store(float* p, R r) { V::storef(p, r); }
    static R add(R a, R b) { return V::addf(a, b); }
    static R mul(R a, R b) { return V::mulf(a, b); }
    static void convert(float* out, typename V::Vec samples)
    {
        typename V::Float f[2];
        V::floatsOf16(samples, f);
        V::storef(out, f[0]);
        V::storef(out + count, f[1]);
    }
};

// The integer rows' padded samples: p - 32768 as a signed 16-bit value.
template <class V>
struct Biased {
    static u16 of(u16 s) { return static_cast<u16>(s ^ 0x8000u); }
    static void convert(u16* out, typename V::Vec samples)
    {
        V::store(bytes(out), V::xor_(samples, V::set16(static_cast<std::int16_t>(0x8000))));
    }
};

// Source row s into `padded`: hcount / 2 copies of its first sample, the row, then
// copies of its last sample to the end of the window's reach, each sample converted.
template <class V, class P, class T>
void padRow(T* padded, const u16* s, i32 width, i32 hcount)
{
    constexpr i32 group = V::lanes / 2;
    const i32 left = hcount / 2, right = hcount - 1 - left;
    const T first = P::of(s[0]), last = P::of(s[width - 1]);
    for (i32 k = 0; k < left; ++k) padded[k] = first;
    T* row = padded + left;
    i32 x = 0;
    for (; x + group <= width; x += group) P::convert(row + x, V::load(bytes(s + x)));
    for (; x < width; ++x) row[x] = P::of(s[x]);
    for (i32 k = 0; k < right; ++k) row[width + k] = last;
}

template <class V, class T>
struct Converted {
    static T of(u16 s) { return static_cast<T>(s); }
    static void convert(T* out, typename V::Vec samples) { Lanes<V, T>::convert(out, samples); }
};

// One group of output samples into the row: whole, or the part inside the width.
template <class V>
void storeGroup(u8* dst, i32 x, i32 width, typename V::Vec q)
{
    constexpr i32 group = V::lanes / 2;
    if (x + group <= width) return V::store(dst + 2 * x, q);
    alignas(32) u16 rest[group];
    V::store(bytes(rest), q);
    std::memcpy(dst + 2 * x, rest, static_cast<std::size_t>(width - x) * 2);
}

// The plain kernel's order of work. `horizontal(ringRow, padded)` fills one ring row
// of `span` accumulators; `vertical(dstRow, rows)` combines the window's ring rows,
// oldest first, into one output row.
template <class V, class Acc, class Pad, class P, class Horizontal, class Vertical>
void runRows(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, i32 hcount, i32 vcount, i32 width, i32 height,
             const Horizontal& horizontal, const Vertical& vertical)
{
    constexpr i32 group = V::lanes / 2;
    const std::size_t span = static_cast<std::size_t>((width + group - 1) / group * group);
    const std::size_t rows = static_cast<std::size_t>(vcount);
    // The horizontal pass of the last group reads up to hcount samples past the span.
    Pad* padded = scratchOf<Pad>(0, span + static_cast<std::size_t>(hcount) + group);
    Acc* ring = scratchOf<Acc>(1, rows * span);
    const Acc** window = scratchOf<const Acc*>(2, 2 * rows);
    for (std::size_t j = 0; j < 2 * rows; ++j) window[j] = ring + (j % rows) * span;

    const i32 cv = vcount / 2;
    const auto filterRow = [&](i32 r, std::size_t slot) {
        r = r < 0 ? 0 : r >= height ? height - 1 : r;
        padRow<V, P>(padded, reinterpret_cast<const u16*>(src + static_cast<std::ptrdiff_t>(r) * srcPitch), width,
                     hcount);
        horizontal(ring + slot * span, padded, span);
    };
    for (i32 k = 0; k < vcount - 1; ++k) filterRow(k - cv, static_cast<std::size_t>(k));
    std::size_t head = 0;
    for (i32 y = 0; y < height; ++y) {
        // The next step's source row is asked for one step ahead (as the 8-bit rows do).
        const i32 next = y - cv + vcount < height ? y - cv + vcount : height - 1;
        if (next >= 0) {
            const u8* ahead = src + static_cast<std::ptrdiff_t>(next) * srcPitch;
            for (i32 x = 0; x < 2 * width; x += 64) __builtin_prefetch(ahead + x);
        }
        filterRow(y - cv + vcount - 1, (head + rows - 1) % rows);
        vertical(dst + static_cast<std::ptrdiff_t>(y) * dstPitch, window + head);
        head = head + 1 == rows ? 0 : head + 1;
    }
}

// ---- integer lists ----------------------------------------------------------------

// Ring rows hold each group's sums as two registers of 32-bit lanes, in the order the
// 16-bit interleave leaves them (lo16 then hi16); narrow32 restores the sample order.
// Pairs > 0: that many coefficient pairs unrolled; 0: any number.
template <class V, int Pairs>
void horizontalInt(i32* f, const u16* p, const i32* pairs, i32 pairCount, std::size_t span)
{
    using Vec = typename V::Vec;
    constexpr i32 group = V::lanes / 2;
    const i32 n = Pairs > 0 ? Pairs : pairCount;
    Vec c[Pairs > 0 ? Pairs : 1];
    for (int j = 0; j < (Pairs > 0 ? Pairs : 1); ++j) c[j] = V::set32(pairs[j]);
    for (std::size_t x = 0; x < span; x += group) {
        Vec lo = V::zero(), hi = V::zero();
        for (i32 j = 0; j < n; ++j) {
            // Samples x + 2j and x + 2j + 1 of each lane's window, interleaved.
            const Vec a = V::load(bytes(p + x + 2 * j)), b = V::load(bytes(p + x + 2 * j + 1));
            const Vec cj = Pairs > 0 ? c[j] : V::set32(pairs[j]);
            lo = V::add32(lo, V::madd(V::lo16(a, b), cj));
            hi = V::add32(hi, V::madd(V::hi16(a, b), cj));
        }
        V::store(bytes(f + x), lo);
        V::store(bytes(f + x + group / 2), hi);
    }
}

template <class V>
void horizontalIntAny(i32* f, const u16* p, const i32* pairs, i32 pairCount, std::size_t span)
{
    switch (pairCount) {
    case 1: return horizontalInt<V, 1>(f, p, pairs, pairCount, span);
    case 2: return horizontalInt<V, 2>(f, p, pairs, pairCount, span);
    case 3: return horizontalInt<V, 3>(f, p, pairs, pairCount, span);
    default: return horizontalInt<V, 0>(f, p, pairs, pairCount, span);
    }
}

// The window's sum S (32-bit lanes) to the quotient's lanes, limited to 0..top.
template <class V, bool isUnsigned>
typename V::Vec quotient(typename V::Vec s, typename V::Double scale, typename V::Double top)
{
    typename V::Double d[2];
    if constexpr (isUnsigned) {
        // S - 2^31 as a signed lane, exact in double, and 2^31 back.
        V::doublesOf32(V::xor_(s, V::set32(static_cast<i32>(0x80000000u))), d);
        for (auto& l : d) l = V::addd(l, V::setd(2147483648.0));
    } else {
        V::doublesOf32(s, d);
    }
    for (auto& l : d) l = V::mind(V::maxd(V::muld(l, scale), V::setd(0.0)), top);
    return V::lanes32Of(d);
}

// Division: 0 a shift (unsigned sums), 1 unsigned sums in double, 2 signed sums in double.
template <class V, int N, int Division>
void verticalInt(u8* dst, const i32* const* rows, const i32* v, i32 count, i32 width, const IntegerPlan& plan, i32 maximum)
{
    using Vec = typename V::Vec;
    constexpr i32 group = V::lanes / 2;
    const i32 n = N > 0 ? N : count;
    // Each row's |v| and whether its product is subtracted: the multiply takes
    // factors up to 65535.
    Vec c[N > 0 ? N : 1];
    bool negative[N > 0 ? N : 1];
    for (int i = 0; i < (N > 0 ? N : 1); ++i) {
        c[i] = V::set32(v[i] < 0 ? -v[i] : v[i]);
        negative[i] = v[i] < 0;
    }
    const Vec bias = V::set32(static_cast<i32>(plan.bias));
    const Vec top16 = V::set16(static_cast<std::int16_t>(maximum));
    const typename V::Double scale = V::setd(plan.scale), top = V::setd(static_cast<double>(maximum));
    for (i32 x = 0; x < width; x += group) {
        Vec lo = bias, hi = bias;
        for (i32 i = 0; i < n; ++i) {
            const Vec ci = N > 0 ? c[i] : V::set32(v[i] < 0 ? -v[i] : v[i]);
            const Vec a = V::mulSmall32(V::load(bytes(rows[i] + x)), ci);
            const Vec b = V::mulSmall32(V::load(bytes(rows[i] + x + group / 2)), ci);
            if (N > 0 ? negative[i] : v[i] < 0) {
                lo = V::sub32(lo, a);
                hi = V::sub32(hi, b);
            } else {
                lo = V::add32(lo, a);
                hi = V::add32(hi, b);
            }
        }
        Vec q;
        if constexpr (Division == 0)
            // S <= 65535 x 2^shift: each quotient fits 16 bits.
            q = V::minu16(V::narrow32(V::srl32(lo, plan.shift), V::srl32(hi, plan.shift)), top16);
        else
            q = V::narrow32(quotient<V, Division == 1>(lo, scale, top), quotient<V, Division == 1>(hi, scale, top));
        storeGroup<V>(dst, x, width, q);
    }
}

template <class V, int Division>
void verticalIntAny(u8* dst, const i32* const* rows, const i32* v, i32 count, i32 width, const IntegerPlan& plan,
                    i32 maximum)
{
    switch (count) {
    case 1: return verticalInt<V, 1, Division>(dst, rows, v, count, width, plan, maximum);
    case 2: return verticalInt<V, 2, Division>(dst, rows, v, count, width, plan, maximum);
    case 3: return verticalInt<V, 3, Division>(dst, rows, v, count, width, plan, maximum);
    case 4: return verticalInt<V, 4, Division>(dst, rows, v, count, width, plan, maximum);
    case 5: return verticalInt<V, 5, Division>(dst, rows, v, count, width, plan, maximum);
    default: return verticalInt<V, 0, Division>(dst, rows, v, count, width, plan, maximum);
    }
}

// The integer lists h and v on a 32-bit route of `plan`.
template <class V>
void integerRowsWith(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, const i32* h, const i32* v, i32 hcount,
                     i32 vcount, i32 width, i32 height, i32 maximum, const IntegerPlan& plan)
{
    // Coefficient pairs for the multiply-add: h[2j] in the low half, h[2j + 1] (0 past
    // the list) in the high one.
    const i32 pairCount = (hcount + 1) / 2;
    i32* pairs = scratchOf<i32>(3, static_cast<std::size_t>(pairCount));
    for (i32 j = 0; j < pairCount; ++j) {
        const u16 low = static_cast<u16>(h[2 * j]), high = 2 * j + 1 < hcount ? static_cast<u16>(h[2 * j + 1]) : 0;
        pairs[j] = static_cast<i32>(static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high) << 16);
    }
    const auto horizontal = [&](i32* f, const u16* p, std::size_t span) { horizontalIntAny<V>(f, p, pairs, pairCount, span); };
    const auto run = [&](auto vertical) {
        runRows<V, i32, u16, Biased<V>>(dst, dstPitch, src, srcPitch, hcount, vcount, width, height, horizontal,
                                        vertical);
    };
    if (plan.shift >= 0)
        run([&](u8* out, const i32* const* rows) { verticalIntAny<V, 0>(out, rows, v, vcount, width, plan, maximum); });
    else if (plan.route == IntegerRoute::Unsigned)
        run([&](u8* out, const i32* const* rows) { verticalIntAny<V, 1>(out, rows, v, vcount, width, plan, maximum); });
    else
        run([&](u8* out, const i32* const* rows) { verticalIntAny<V, 2>(out, rows, v, vcount, width, plan, maximum); });
    V::leave();
}

template <class V>
void integerRows(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, const i32* h, const i32* v, i32 hcount,
                 i32 vcount, i32 width, i32 height, i32 maximum)
{
    if (width <= 0 || height <= 0 || hcount <= 0 || vcount <= 0) return;
    const IntegerPlan plan = integerPlan(h, v, hcount, vcount);
    if (plan.route == IntegerRoute::Plain)
        return plain::convolution16.integer.kernel(dst, dstPitch, src, srcPitch, h, v, hcount, vcount, width, height,
                                                   maximum);
    integerRowsWith<V>(dst, dstPitch, src, srcPitch, h, v, hcount, vcount, width, height, maximum, plan);
}

// ---- floating-point lists ----------------------------------------------------------

// f = sum over k of h[k] x padded[x + k], from 0 and in the order of k, as the plain
// kernel adds.
template <class V, class T, int N>
void horizontalFloat(T* f, const T* p, const float* h, i32 count, std::size_t span)
{
    using L = Lanes<V, T>;
    const i32 n = N > 0 ? N : count;
    typename L::R c[N > 0 ? N : 1];
    for (int k = 0; k < (N > 0 ? N : 1); ++k) c[k] = L::set(static_cast<T>(h[k]));
    for (std::size_t x = 0; x < span; x += L::count) {
        typename L::R s = L::set(T{0});
        for (i32 k = 0; k < n; ++k) s = L::add(s, L::mul(N > 0 ? c[k] : L::set(static_cast<T>(h[k])), L::load(p + x + k)));
        L::store(f + x, s);
    }
}

template <class V, class T>
void horizontalFloatAny(T* f, const T* p, const float* h, i32 count, std::size_t span)
{
    switch (count) {
    case 1: return horizontalFloat<V, T, 1>(f, p, h, count, span);
    case 2: return horizontalFloat<V, T, 2>(f, p, h, count, span);
    case 3: return horizontalFloat<V, T, 3>(f, p, h, count, span);
    case 4: return horizontalFloat<V, T, 4>(f, p, h, count, span);
    case 5: return horizontalFloat<V, T, 5>(f, p, h, count, span);
    default: return horizontalFloat<V, T, 0>(f, p, h, count, span);
    }
}

// The plain kernel's rounding of A x reciprocal: 0 below 0 and for not-a-number (maxd
// gives its second operand), the maximum above it, otherwise rounded half up; the
// limits come first, which changes nothing for the values kept and keeps the
// conversion in range.
template <class V>
typename V::Vec roundedSamples(typename V::Double (&a)[4], typename V::Double reciprocal, typename V::Double top)
{
    for (auto& d : a) d = V::addd(V::mind(V::maxd(V::muld(d, reciprocal), V::setd(0.0)), top), V::setd(0.5));
    return V::samples16Of(a);
}

template <class V, class T, int N>
void verticalFloat(u8* dst, const T* const* rows, const float* v, i32 count, i32 width, double reciprocal, i32 maximum)
{
    using L = Lanes<V, T>;
    constexpr i32 group = V::lanes / 2, perGroup = group / L::count;
    const i32 n = N > 0 ? N : count;
    typename L::R c[N > 0 ? N : 1];
    for (int i = 0; i < (N > 0 ? N : 1); ++i) c[i] = L::set(static_cast<T>(v[i]));
    const typename V::Double r = V::setd(reciprocal), top = V::setd(static_cast<double>(maximum));
    for (i32 x = 0; x < width; x += group) {
        typename L::R s[perGroup];
        for (auto& l : s) l = L::set(T{0});
        for (i32 i = 0; i < n; ++i) {
            const typename L::R ci = N > 0 ? c[i] : L::set(static_cast<T>(v[i]));
            for (i32 j = 0; j < perGroup; ++j) s[j] = L::add(s[j], L::mul(ci, L::load(rows[i] + x + j * L::count)));
        }
        typename V::Double a[4];
        if constexpr (sizeof(T) == sizeof(double)) {
            for (int j = 0; j < 4; ++j) a[j] = s[j];
        } else {
            typename V::Double d[2];
            for (int j = 0; j < 2; ++j) {
                V::doublesOfFloats(s[j], d);
                a[2 * j] = d[0];
                a[2 * j + 1] = d[1];
            }
        }
        storeGroup<V>(dst, x, width, roundedSamples<V>(a, r, top));
    }
}

template <class V, class T>
void verticalFloatAny(u8* dst, const T* const* rows, const float* v, i32 count, i32 width, double reciprocal,
                      i32 maximum)
{
    switch (count) {
    case 1: return verticalFloat<V, T, 1>(dst, rows, v, count, width, reciprocal, maximum);
    case 2: return verticalFloat<V, T, 2>(dst, rows, v, count, width, reciprocal, maximum);
    case 3: return verticalFloat<V, T, 3>(dst, rows, v, count, width, reciprocal, maximum);
    case 4: return verticalFloat<V, T, 4>(dst, rows, v, count, width, reciprocal, maximum);
    case 5: return verticalFloat<V, T, 5>(dst, rows, v, count, width, reciprocal, maximum);
    default: return verticalFloat<V, T, 0>(dst, rows, v, count, width, reciprocal, maximum);
    }
}

template <class V, class T>
void floatRowsIn(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, const float* h, const float* v, i32 hcount,
                 i32 vcount, i32 width, i32 height, i32 maximum)
{
    const double reciprocal = floatReciprocal(h, v, hcount, vcount);
    runRows<V, T, T, Converted<V, T>>(
        dst, dstPitch, src, srcPitch, hcount, vcount, width, height,
        [&](T* f, const T* p, std::size_t span) { horizontalFloatAny<V, T>(f, p, h, hcount, span); },
        [&](u8* out, const T* const* rows) { verticalFloatAny<V, T>(out, rows, v, vcount, width, reciprocal, maximum); });
}

template <class V>
void floatRows(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, const float* h, const float* v, i32 hcount,
               i32 vcount, i32 width, i32 height, i32 maximum)
{
    if (width <= 0 || height <= 0 || hcount <= 0 || vcount <= 0) return;
    i32* hm = scratchOf<i32>(4, static_cast<std::size_t>(hcount));
    i32* vm = scratchOf<i32>(5, static_cast<std::size_t>(vcount));
    if (IntegerPlan plan; roundedIntegerPlan(h, v, hcount, vcount, hm, vm, plan))
        return integerRowsWith<V>(dst, dstPitch, src, srcPitch, hm, vm, hcount, vcount, width, height, maximum, plan);
    if (convolution::sumsExactInFloat(h, v, hcount, vcount, 65535))
        floatRowsIn<V, float>(dst, dstPitch, src, srcPitch, h, v, hcount, vcount, width, height, maximum);
    else
        floatRowsIn<V, double>(dst, dstPitch, src, srcPitch, h, v, hcount, vcount, width, height, maximum);
    V::leave();
}

template <class V>
constexpr Convolution16Implementation rowsImplementation{{&integerRows<V>}, {&floatRows<V>}};

} // namespace
} // namespace om::kernels::convolution16
