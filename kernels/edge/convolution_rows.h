/*
 * Does the per-row arithmetic of a separable convolution on 8-bit samples. A horizontal function
 * weights neighbouring bytes of a source row into an intermediate row, and the matching vertical
 * function weights several such rows, divides and stores bytes. The two must come from the same
 * family, since the intermediate element is u16, wrapping u32 or float. Up to maxFused
 * coefficients run in a single templated pass; longer lists first build partial sums, in the
 * output row for the integer horizontal functions and in the caller's acc otherwise. The table at
 * the end hands out the six entry points.
 */
#pragma once
// The row operations, written for the compiler to vectorise. Included by one
// translation unit per instruction set: everything here has internal linkage and
// uses nothing from the standard library, so that no code built for one processor
// can be shared with the build for another.

#include <cfloat>
#include <cstdint>

#include "kernels/edge/convolution.h"

#if defined(__GNUC__) || defined(__clang__) || defined(_MSC_VER)
// A promise to the compiler that the marked buffers do not overlap. Passing an output row that
// shares memory with an input row or with acc makes the behaviour undefined.
#define OM_RESTRICT __restrict
#else
#define OM_RESTRICT
#endif

namespace om::kernels::convolution {
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

// Fixed counts up to this are unrolled into one pass; longer lists accumulate row
// by row.
constexpr i32 maxFused = 5;

// ---- 16-bit sums ---------------------------------------------------------------

template <int N>
void horizontal16Fused(u16* OM_RESTRICT f, const u8* OM_RESTRICT p, const u16* h, i32 width)
{
    // Local copies cannot be changed by the stores to f, so the coefficients need no reloading
    // inside the loop.
    u16 c[N];
    for (int k = 0; k < N; ++k) c[k] = h[k];
    for (i32 x = 0; x < width; ++x) {
        u16 s = static_cast<u16>(c[0] * p[x]);
        // p is the leftmost sample of the window, so a call reads width + N - 1 bytes. With h = 1,
        // 2, 1 and p = 10, 20, 30, f[0] is 10 + 40 + 30 = 80.
        for (int k = 1; k < N; ++k) s = static_cast<u16>(s + c[k] * p[x + k]);
        f[x] = s;
    }
}

void horizontal16(u16* OM_RESTRICT f, const u8* OM_RESTRICT p, const u16* h, i32 count, i32 width)
{
    // count must be at least 1: zero or a negative value would reach the default and read five
    // coefficients.
    switch (count) {
    case 1: return horizontal16Fused<1>(f, p, h, width);
    case 2: return horizontal16Fused<2>(f, p, h, width);
    case 3: return horizontal16Fused<3>(f, p, h, width);
    case 4: return horizontal16Fused<4>(f, p, h, width);
    case 5: return horizontal16Fused<5>(f, p, h, width);
    default: break;
    }
    // This pass assigns f, so it has to come before the loop below, which adds to it. With count 7
    // it covers coefficients 0 to 4, and the loop adds 5 and 6.
    horizontal16Fused<maxFused>(f, p, h, width);
    for (i32 k = maxFused; k < count; ++k) {
        const u16 c = h[k];
        const u8* OM_RESTRICT q = p + k;
        for (i32 x = 0; x < width; ++x) f[x] = static_cast<u16>(f[x] + c * q[x]);
    }
}

struct Shift16 {
    i32 shift;
    u16 bias;
    // The inner cast brings the biased sum back to 16 bits before the shift, so sum plus bias must
    // stay below 65536 for a true quotient. With shift 4 and bias 8, a sum of 320 gives 328 >> 4 =
    // 20.
    u16 operator()(u16 a) const { return static_cast<u16>(static_cast<u16>(a + bias) >> shift); }
};
struct Multiply16 {
    u32 multiplier;
    i32 shift;
    u16 bias;
    // Division by a reciprocal: the product is formed in 32 bits and must fit there. For example,
    // multiplier 52429 with shift 18 and bias 0 divides by 5: 100 * 52429 = 5242900, and shifted
    // right by 18 that is 20.
    u16 operator()(u16 a) const { return static_cast<u16>((static_cast<u16>(a + bias) * multiplier) >> shift); }
};

// Divide is a type, not a function pointer, so the division can be inlined into the column loop.
// withAcc is fixed at compile time; when it is false acc is not read, which is why callers pass
// nullptr.
template <int N, bool withAcc = false, class Divide>
void vertical16Fused(u8* OM_RESTRICT dst, const u16* const* rows, const u16* v, i32 width, Divide divide,
                     const u16* OM_RESTRICT acc)
{
    const u16* OM_RESTRICT r[N];
    u16 c[N];
    for (int i = 0; i < N; ++i) {
        r[i] = rows[i];
        c[i] = v[i];
    }
    for (i32 x = 0; x < width; ++x) {
        u16 s = withAcc ? acc[x] : u16{0};
        for (int i = 0; i < N; ++i) s = static_cast<u16>(s + c[i] * r[i][x]);
        // The cast keeps the low 8 bits and does not clamp, so the quotient must already be at
        // most 255; 256 would be stored as 0.
        dst[x] = static_cast<u8>(divide(s));
    }
}

template <class Divide>
void vertical16With(u8* OM_RESTRICT dst, const u16* const* rows, const u16* v, i32 count, i32 width, Divide divide,
                    u16* OM_RESTRICT acc)
{
    switch (count) {
    case 1: return vertical16Fused<1>(dst, rows, v, width, divide, nullptr);
    case 2: return vertical16Fused<2>(dst, rows, v, width, divide, nullptr);
    case 3: return vertical16Fused<3>(dst, rows, v, width, divide, nullptr);
    case 4: return vertical16Fused<4>(dst, rows, v, width, divide, nullptr);
    case 5: return vertical16Fused<5>(dst, rows, v, width, divide, nullptr);
    default: break;
    }
    // Longer windows: all but the last maxFused rows into acc, then one fused pass.
    const i32 head = count - maxFused;
    // acc needs room for width elements and is cleared here, so its earlier contents do not
    // matter. Windows of one to five rows return above without touching it.
    for (i32 x = 0; x < width; ++x) acc[x] = 0;
    for (i32 i = 0; i < head; ++i) {
        const u16 c = v[i];
        const u16* OM_RESTRICT r = rows[i];
        for (i32 x = 0; x < width; ++x) acc[x] = static_cast<u16>(acc[x] + c * r[x]);
    }
    // With count 7, head is 2: rows 0 and 1 are already in acc and this pass adds rows 2 to 6.
    // Rows and coefficients must be advanced together to stay paired.
    vertical16Fused<maxFused, true>(dst, rows + head, v + head, width, divide, acc);
}

void vertical16(u8* dst, const u16* const* rows, const u16* v, i32 count, i32 width, Divider16 divider, u16* acc)
{
    // The divider is chosen once per row, outside the column loops, so each loop is built for a
    // single kind of division.
    if (divider.powerOfTwo) vertical16With(dst, rows, v, count, width, Shift16{divider.shift, divider.bias}, acc);
    else vertical16With(dst, rows, v, count, width, Multiply16{divider.multiplier, divider.shift, divider.bias}, acc);
}

// ---- 32-bit sums, wrapping -----------------------------------------------------

template <int N>
void horizontal32Fused(u32* OM_RESTRICT f, const u8* OM_RESTRICT p, const i32* h, i32 width)
{
    u32 c[N];
    // Negative coefficients become their value modulo 2^32. A coefficient of -1 times a sample of
    // 10 gives 4294967286, which reads as -10 once the total is taken as signed.
    for (int k = 0; k < N; ++k) c[k] = static_cast<u32>(h[k]);
    for (i32 x = 0; x < width; ++x) {
        u32 s = c[0] * p[x];
        for (int k = 1; k < N; ++k) s += c[k] * p[x + k];
        f[x] = s;
    }
}

void horizontal32(u32* OM_RESTRICT f, const u8* OM_RESTRICT p, const i32* h, i32 count, i32 width)
{
    switch (count) {
    case 1: return horizontal32Fused<1>(f, p, h, width);
    case 2: return horizontal32Fused<2>(f, p, h, width);
    case 3: return horizontal32Fused<3>(f, p, h, width);
    case 4: return horizontal32Fused<4>(f, p, h, width);
    case 5: return horizontal32Fused<5>(f, p, h, width);
    default: break;
    }
    horizontal32Fused<maxFused>(f, p, h, width);
    for (i32 k = maxFused; k < count; ++k) {
        const u32 c = static_cast<u32>(h[k]);
        const u8* OM_RESTRICT q = p + k;
        for (i32 x = 0; x < width; ++x) f[x] += c * q[x];
    }
}

// The sum as a signed 32-bit value times the scale, truncated toward zero and
// limited to 0..255. Clamping first keeps the conversion defined.
inline u8 scaledByte(u32 sum, double scale)
{
    // Reading the wrapped total as signed restores its sign, provided the true sum fits 32 signed
    // bits. With a scale of 0.5, a total of 7 gives 3.5 and is stored as 3, and 1000 gives 500 and
    // is stored as 255.
    double q = static_cast<double>(static_cast<i32>(sum)) * scale;
    // A not-a-number fails this comparison and also becomes 0.
    q = q > 0.0 ? q : 0.0;
    q = q < 255.0 ? q : 255.0;
    return static_cast<u8>(static_cast<i32>(q));
}

template <int N, bool withAcc = false>
void vertical32Fused(u8* OM_RESTRICT dst, const u32* const* rows, const i32* v, i32 width, double scale,
                     const u32* OM_RESTRICT acc)
{
    const u32* OM_RESTRICT r[N];
    u32 c[N];
    for (int i = 0; i < N; ++i) {
        r[i] = rows[i];
        c[i] = static_cast<u32>(v[i]);
    }
    for (i32 x = 0; x < width; ++x) {
        u32 s = withAcc ? acc[x] : 0u;
        // Partial sums may pass the signed range and come back, because unsigned arithmetic wraps
        // without losing the final result. Only the total has to fit.
        for (int i = 0; i < N; ++i) s += c[i] * r[i][x];
        dst[x] = scaledByte(s, scale);
    }
}

void vertical32(u8* OM_RESTRICT dst, const u32* const* rows, const i32* v, i32 count, i32 width, double scale,
                u32* OM_RESTRICT acc)
{
    switch (count) {
    case 1: return vertical32Fused<1>(dst, rows, v, width, scale, nullptr);
    case 2: return vertical32Fused<2>(dst, rows, v, width, scale, nullptr);
    case 3: return vertical32Fused<3>(dst, rows, v, width, scale, nullptr);
    case 4: return vertical32Fused<4>(dst, rows, v, width, scale, nullptr);
    case 5: return vertical32Fused<5>(dst, rows, v, width, scale, nullptr);
    default: break;
    }
    const i32 head = count - maxFused;
    for (i32 x = 0; x < width; ++x) acc[x] = 0;
    for (i32 i = 0; i < head; ++i) {
        const u32 c = static_cast<u32>(v[i]);
        const u32* OM_RESTRICT r = rows[i];
        for (i32 x = 0; x < width; ++x) acc[x] += c * r[x];
    }
    vertical32Fused<maxFused, true>(dst, rows + head, v + head, width, scale, acc);
}

// ---- floating point --------------------------------------------------------------

// Nothing here reads the floating-point exception flags, so comparisons may be
// turned into selects, which lets these loops be vectorised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-trapping-math")
#endif

constexpr double infinity = __builtin_huge_val();

// Double to single precision, with values beyond its range becoming infinities
// (converting them directly would be undefined).
inline float narrow(double d)
{
    // Both comparisons are false for a not-a-number, which therefore passes through unchanged. A
    // value such as 1e39 becomes infinity and stays so in the float row.
    d = d > FLT_MAX ? infinity : d;
    d = d < -FLT_MAX ? -infinity : d;
    return static_cast<float>(d);
}

// Below 0 gives 0, above 255 gives 255, otherwise rounded half up; not-a-number 0.
inline u8 roundedByte(double v)
{
    // The limits are tested on v, not on the sum with 0.5, and are applied before the integer
    // conversion, which is undefined out of range. So 2.5 gives 3, 255.0 becomes 255.5 and
    // truncates to 255, and a not-a-number fails the last test and gives 0.
    double t = v + 0.5;
    t = v > 255.0 ? 255.0 : t;
    t = v >= 0.0 ? t : 0.0;
    return static_cast<u8>(static_cast<i32>(t));
}

template <int N, bool withAcc = false>
void horizontalFloatFused(float* OM_RESTRICT f, const u8* OM_RESTRICT p, const float* h, i32 width,
                          const double* OM_RESTRICT acc)
{
    double c[N];
    for (int k = 0; k < N; ++k) c[k] = h[k];
    for (i32 x = 0; x < width; ++x) {
        double s = withAcc ? acc[x] : 0.0;
        // A float coefficient times a byte is exact in double, so rounding comes from the
        // additions and from the one narrowing to float below.
        for (int k = 0; k < N; ++k) s += c[k] * p[x + k];
        f[x] = narrow(s);
    }
}

void horizontalFloat(float* OM_RESTRICT f, const u8* OM_RESTRICT p, const float* h, i32 count, i32 width,
                     double* OM_RESTRICT acc)
{
    switch (count) {
    case 1: return horizontalFloatFused<1>(f, p, h, width, nullptr);
    case 2: return horizontalFloatFused<2>(f, p, h, width, nullptr);
    case 3: return horizontalFloatFused<3>(f, p, h, width, nullptr);
    case 4: return horizontalFloatFused<4>(f, p, h, width, nullptr);
    case 5: return horizontalFloatFused<5>(f, p, h, width, nullptr);
    default: break;
    }
    // The sum runs over k in order for every column, as in the fused passes.
    const i32 head = count - maxFused;
    // Unlike the integer versions, this starts with the leading coefficients and leaves the last
    // five to the fused pass, because floating-point additions give different roundings in another
    // order. Holding partial sums as double avoids an extra rounding to float between the two
    // stages.
    for (i32 x = 0; x < width; ++x) acc[x] = 0.0;
    for (i32 k = 0; k < head; ++k) {
        const double c = h[k];
        const u8* OM_RESTRICT q = p + k;
        for (i32 x = 0; x < width; ++x) acc[x] += c * q[x];
    }
    horizontalFloatFused<maxFused, true>(f, p + head, h + head, width, acc);
}

template <int N, bool withAcc = false>
void verticalFloatFused(u8* OM_RESTRICT dst, const float* const* rows, const float* v, i32 width, double reciprocal,
                        const double* OM_RESTRICT acc)
{
    const float* OM_RESTRICT r[N];
    double c[N];
    for (int i = 0; i < N; ++i) {
        r[i] = rows[i];
        c[i] = v[i];
    }
    for (i32 x = 0; x < width; ++x) {
        double s = withAcc ? acc[x] : 0.0;
        // Infinities from narrow can meet here: opposite signs, or an infinity times a zero
        // coefficient, give a not-a-number, which roundedByte stores as 0.
        for (int i = 0; i < N; ++i) s += c[i] * static_cast<double>(r[i][x]);
        dst[x] = roundedByte(s * reciprocal);
    }
}

void verticalFloat(u8* OM_RESTRICT dst, const float* const* rows, const float* v, i32 count, i32 width,
                   double reciprocal, double* OM_RESTRICT acc)
{
    switch (count) {
    case 1: return verticalFloatFused<1>(dst, rows, v, width, reciprocal, nullptr);
    case 2: return verticalFloatFused<2>(dst, rows, v, width, reciprocal, nullptr);
    case 3: return verticalFloatFused<3>(dst, rows, v, width, reciprocal, nullptr);
    case 4: return verticalFloatFused<4>(dst, rows, v, width, reciprocal, nullptr);
    case 5: return verticalFloatFused<5>(dst, rows, v, width, reciprocal, nullptr);
    default: break;
    }
    const i32 head = count - maxFused;
    // Same split as in horizontalFloat, over rows: the first count - 5 go into acc in order, then
    // the fused pass continues from it, so the scaling and rounding to a byte happen once, on the
    // full sum.
    for (i32 x = 0; x < width; ++x) acc[x] = 0.0;
    for (i32 i = 0; i < head; ++i) {
        const double c = v[i];
        const float* OM_RESTRICT r = rows[i];
        for (i32 x = 0; x < width; ++x) acc[x] += c * static_cast<double>(r[x]);
    }
    verticalFloatFused<maxFused, true>(dst, rows + head, v + head, width, reciprocal, acc);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

// The initialisers are positional, so their order must follow the members of RowOperations. Being
// a constant expression, the table can initialise the constinit rows object of an including source
// file.
constexpr RowOperations rowOperations{&horizontal16, &vertical16,      &horizontal32,
                                      &vertical32,   &horizontalFloat, &verticalFloat};

} // namespace
} // namespace om::kernels::convolution
