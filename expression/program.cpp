#include "expression/program.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace om {

namespace {

constexpr std::size_t B = Program::blockSize;

// One loop per shape of operation; the operands may be one block (x x *), the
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

// Truth as the language has it; the operands' tests are combined with & and | so
// that no operand is skipped and the loop has no branch. Each rule is the scalar
// operator's, NaN included (NaN is neither > 0 nor <= 0).
double truth(bool b) { return b ? 1.0 : -1.0; }

template <bool Scaled>
void toVariables(double* __restrict out, const std::uint16_t* __restrict in, std::size_t n, double m)
{
    for (std::size_t i = 0; i < n; ++i) out[i] = SampleScale::variable<Scaled>(in[i], m);
}

template <bool Scaled>
void toSamples(std::uint16_t* __restrict out, const double* __restrict in, std::size_t n, double m)
{
    for (std::size_t i = 0; i < n; ++i) out[i] = SampleScale::sample<Scaled>(in[i], m);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

Program::Ref Program::constant(double value)
{
    const std::size_t count = constants_.size() / B;
    for (std::size_t k = 0; k < count; ++k)
        if (sameBits(constants_[k * B], value)) return {Ref::Constant, static_cast<std::uint32_t>(k)};
    constants_.insert(constants_.end(), B, value);
    return {Ref::Constant, static_cast<std::uint32_t>(count)};
}

Program::Program(const Expression& expression)
{
    // Block 0 is 0: the operands an operator of fewer than three takes, and y when
    // there is none.
    constant(0.0);
    std::vector<Ref> stack;
    std::vector<std::uint32_t> freeSlots;
    bool valid = true;
    for (const Token& token : expression.tokens()) {
        if (token.kind != TokenKind::Operator) {
            if (token.kind == TokenKind::Variable && (token.name == "x" || token.name == "y"))
                stack.push_back({Ref::Input, token.name == "x" ? 0u : 1u});
            else
                stack.push_back(constant(token.value));
            continue;
        }
        const std::size_t arity = token.arity > 0 ? static_cast<std::size_t>(token.arity) : 0;
        if (stack.size() < arity || arity > 3) {
            valid = false;
            break;
        }
        Ref operands[3] = {};
        for (std::size_t k = 0; k < arity; ++k) operands[k] = stack[stack.size() - arity + k];
        stack.resize(stack.size() - arity);
        bool allConstant = true;
        for (std::size_t k = 0; k < arity; ++k) allConstant = allConstant && operands[k].kind == Ref::Constant;
        if (!token.operation || allConstant) {
            auto value = [&](Ref r) { return constants_[r.index * B]; };
            const double v = token.operation
                                 ? token.operation(value(operands[0]), value(operands[1]), value(operands[2]))
                                 : -1.0;
            for (std::size_t k = 0; k < arity; ++k)
                if (operands[k].kind == Ref::Slot) freeSlots.push_back(operands[k].index);
            stack.push_back(constant(v));
            continue;
        }
        // The destination is taken before the operands' slots are given back, so it is
        // never one of them.
        std::uint32_t destination;
        if (freeSlots.empty()) {
            destination = slotCount_++;
        } else {
            destination = freeSlots.back();
            freeSlots.pop_back();
        }
        for (std::size_t k = 0; k < arity; ++k)
            if (operands[k].kind == Ref::Slot) freeSlots.push_back(operands[k].index);
        steps_.push_back({operatorCode(token.operation), token.operation, destination, operands[0], operands[1],
                          operands[2]});
        stack.push_back({Ref::Slot, destination});
    }
    if (!valid || stack.size() != 1) {
        // What evaluate() gives for a malformed sequence.
        steps_.clear();
        result_ = constant(-1.0);
        return;
    }
    result_ = stack.back();
}

const double* Program::runBlock(const double* x, const double* y, double* scratch, std::size_t n) const
{
    double* slots = scratch + 2 * B;
    auto at = [&](Ref r) -> const double* {
        switch (r.kind) {
        case Ref::Input: return r.index == 0 ? x : y;
        case Ref::Slot: return slots + r.index * B;
        case Ref::Constant: break;
        }
        return constants_.data() + r.index * B;
    };
    for (const Step& s : steps_) {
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
    return at(result_);
}

void Program::evaluate(const double* xs, const double* ys, double* out, std::size_t n) const
{
    std::vector<double> scratch(scratchDoubles());
    for (std::size_t start = 0; start < n; start += B) {
        const std::size_t count = n - start < B ? n - start : B;
        const double* r = runBlock(xs + start, ys ? ys + start : constants_.data(), scratch.data(), count);
        std::memcpy(out + start, r, count * sizeof(double));
    }
}

void Program::mapPlane(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                       std::int32_t width, std::int32_t height, const SampleScale& scale) const
{
    if (width <= 0 || height <= 0) return;
    if (scale.identity())
        mapRows<false>(dst, dstPitch, src, srcPitch, width, height, scale.maximum());
    else
        mapRows<true>(dst, dstPitch, src, srcPitch, width, height, scale.maximum());
}

template <bool Scaled>
void Program::mapRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t width, std::int32_t height, double m) const
{
    std::vector<double> scratch(scratchDoubles());
    double* x = scratch.data();
    double* y = src ? scratch.data() + B : nullptr;
    for (std::int32_t row = 0; row < height; ++row) {
        auto* d = reinterpret_cast<std::uint16_t*>(dst + static_cast<std::ptrdiff_t>(row) * dstPitch);
        const auto* s =
            src ? reinterpret_cast<const std::uint16_t*>(src + static_cast<std::ptrdiff_t>(row) * srcPitch) : nullptr;
        for (std::size_t start = 0; start < static_cast<std::size_t>(width); start += B) {
            const std::size_t n = std::min(static_cast<std::size_t>(width) - start, B);
            toVariables<Scaled>(x, d + start, n, m);
            if (s) toVariables<Scaled>(y, s + start, n, m);
            toSamples<Scaled>(d + start, runBlock(x, y ? y : constants_.data(), scratch.data(), n), n, m);
        }
    }
}

} // namespace om
