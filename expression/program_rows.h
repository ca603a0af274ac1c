#pragma once
// The loops that run a ProgramCode, written once and compiled in program.cpp for every
// x86-64 processor (and elsewhere) and in program_avx2.cpp with AVX2. Internal
// linkage, so that the copy built for one instruction set never stands in for the
// other's.
//
// Each step is one loop over a block, stating the scalar operator's own rule on the
// same operands, so a value is the evaluator's bit for bit in either build: the AVX2
// build has no fused multiply-add (-mavx2 alone), and the operators without a loop of
// their own call the same library functions.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "expression/program_code.h"
#include "expression/sample_scale.h"

namespace om::program_rows {
namespace {

constexpr std::size_t B = ProgramCode::blockSize;

// One loop per shape of operation; operands may be one block (x x *), the
// destination is never one of them.
template <class F>
void each1(double* __restrict d, const double* __restrict a, std::size_t n, F f)
{
    for (std::size_t i = 0; i < n; ++i) d[i] = f(a[i]);
}

template <class F>
void each2(double* __restrict d, const double* __restrict a, const double* __restrict b, std::size_t n, F f)
{
    for (std::size_t i = 0; i < n; ++i) d[i] = f(a[i], b[i]);
}

template <class F>
void each3(double* __restrict d, const double* __restrict a, const double* __restrict b,
           const double* __restrict c, std::size_t n, F f)
{
    for (std::size_t i = 0; i < n; ++i) d[i] = f(a[i], b[i], c[i]);
}

// Truth as the language has it. The operands' tests are combined with & and | so that
// the loop has no branch; each rule is the scalar operator's, NaN included (NaN is
// neither > 0 nor <= 0).
inline double truth(bool b) { return b ? 1.0 : -1.0; }

// Runs every step over n <= B inputs; the result's block.
inline const double* runBlock(const ProgramCode& code, const double* x, const double* y, double* scratch,
                              std::size_t n)
{
    using Ref = ProgramCode::Ref;
    double* slots = scratch + 2 * B;
    auto at = [&](Ref r) -> const double* {
        switch (r.kind) {
        case Ref::Input: return r.index == 0 ? x : y;
        case Ref::Slot: return slots + r.index * B;
        case Ref::Constant: break;
        }
        return code.constants.data() + r.index * B;
    };
    for (const ProgramCode::Step& s : code.steps) {
        double* d = slots + s.destination * B;
        const double *a = at(s.a), *b = at(s.b), *c = at(s.c);
        using C = OperatorCode;
        switch (s.code) {
        case C::Add: each2(d, a, b, n, [](double p, double q) { return p + q; }); break;
        case C::Subtract: each2(d, a, b, n, [](double p, double q) { return p - q; }); break;
        case C::Multiply: each2(d, a, b, n, [](double p, double q) { return p * q; }); break;
        case C::Divide: each2(d, a, b, n, [](double p, double q) { return p / q; }); break;
        case C::Equal: each2(d, a, b, n, [](double p, double q) { return truth(p == q); }); break;
        case C::NotEqual: each2(d, a, b, n, [](double p, double q) { return truth(p != q); }); break;
        case C::Less: each2(d, a, b, n, [](double p, double q) { return truth(p < q); }); break;
        case C::LessEqual: each2(d, a, b, n, [](double p, double q) { return truth(p <= q); }); break;
        case C::Greater: each2(d, a, b, n, [](double p, double q) { return truth(p > q); }); break;
        case C::GreaterEqual: each2(d, a, b, n, [](double p, double q) { return truth(p >= q); }); break;
        case C::And: each2(d, a, b, n, [](double p, double q) { return truth((p > 0) & (q > 0)); }); break;
        case C::Or: each2(d, a, b, n, [](double p, double q) { return truth((p > 0) | (q > 0)); }); break;
        case C::AndNot: each2(d, a, b, n, [](double p, double q) { return truth((p > 0) & (q <= 0)); }); break;
        case C::Xor:
            each2(d, a, b, n, [](double p, double q) { return truth(((p > 0) & (q <= 0)) | ((p <= 0) & (q > 0))); });
            break;
        case C::Select: each3(d, a, b, c, n, [](double p, double q, double r) { return p > 0 ? q : r; }); break;
        case C::Abs: each1(d, a, n, [](double p) { return std::fabs(p); }); break;
        case C::Other: {
            const TokenOperation f = s.operation;
            each3(d, a, b, c, n, [f](double p, double q, double r) { return f(p, q, r); });
            break;
        }
        }
    }
    return at(code.result);
}

inline void evaluate(const ProgramCode& code, const double* xs, const double* ys, double* out, std::size_t n)
{
    std::vector<double> scratch(code.scratchDoubles());
    for (std::size_t start = 0; start < n; start += B) {
        const std::size_t count = std::min(n - start, B);
        const double* r = runBlock(code, xs + start, ys ? ys + start : code.constants.data(), scratch.data(), count);
        std::memcpy(out + start, r, count * sizeof(double));
    }
}

// Samples to x (or y). In the 8-bit scale, s * 255 * (1 / M) where that is
// s * 255 / M for every sample of the depth (reciprocal true: checked for each depth
// in program.cpp; it holds at 16 bits), saving a division per sample; otherwise the
// quotient itself. Out of line: inlined into mapRows, GCC no longer vectorises these
// loops.
[[gnu::noinline]] inline void toScaledVariables(double* __restrict out, const std::uint16_t* __restrict in,
                                                 std::size_t n, double m, bool reciprocal)
{
    if (!reciprocal) {
        for (std::size_t i = 0; i < n; ++i) out[i] = SampleScale::variable<true>(in[i], m);
        return;
    }
    const double r = 1.0 / m;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = static_cast<double>(in[i]) < m ? static_cast<double>(in[i]) : m;
        out[i] = s * 255.0 * r;
    }
}

[[gnu::noinline]] inline void toOwnVariables(double* __restrict out, const std::uint16_t* __restrict in, std::size_t n,
                                             double m)
{
    for (std::size_t i = 0; i < n; ++i) out[i] = SampleScale::variable<false>(in[i], m);
}

template <bool Scaled>
void toSamples(std::uint16_t* __restrict out, const double* __restrict in, std::size_t n, double m)
{
    for (std::size_t i = 0; i < n; ++i) out[i] = SampleScale::sample<Scaled>(in[i], m);
}

template <bool Scaled>
void mapRows(const ProgramCode& code, std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
             std::int32_t srcPitch, std::int32_t width, std::int32_t height, double m, bool reciprocal)
{
    std::vector<double> scratch(code.scratchDoubles());
    double* x = scratch.data();
    // Without a second plane, or when the expression has no y, y reads the zeros of
    // constant block 0 and is never converted.
    const bool readY = src && code.usesY;
    const double* y = readY ? scratch.data() + B : code.constants.data();
    auto toVariables = [&](double* out, const std::uint16_t* in, std::size_t n) {
        if (Scaled)
            toScaledVariables(out, in, n, m, reciprocal);
        else
            toOwnVariables(out, in, n, m);
    };
    for (std::int32_t row = 0; row < height; ++row) {
        auto* d = reinterpret_cast<std::uint16_t*>(dst + static_cast<std::ptrdiff_t>(row) * dstPitch);
        const auto* s =
            readY ? reinterpret_cast<const std::uint16_t*>(src + static_cast<std::ptrdiff_t>(row) * srcPitch) : nullptr;
        for (std::size_t start = 0; start < static_cast<std::size_t>(width); start += B) {
            const std::size_t n = std::min(static_cast<std::size_t>(width) - start, B);
            toVariables(x, d + start, n);
            if (s) toVariables(scratch.data() + B, s + start, n);
            toSamples<Scaled>(d + start, runBlock(code, x, y, scratch.data(), n), n, m);
        }
    }
}

inline void mapPlane(const ProgramCode& code, std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                     std::int32_t srcPitch, std::int32_t width, std::int32_t height, std::int32_t maximum, bool scaled,
                     bool reciprocal)
{
    if (width <= 0 || height <= 0) return;
    if (scaled)
        mapRows<true>(code, dst, dstPitch, src, srcPitch, width, height, maximum, reciprocal);
    else
        mapRows<false>(code, dst, dstPitch, src, srcPitch, width, height, maximum, false);
}

} // namespace
} // namespace om::program_rows
