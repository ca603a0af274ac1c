#include "expression/program.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "expression/program_rows.h"

namespace om {

namespace {

constexpr std::size_t B = Program::blockSize;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether multiplying s * 255 by the reciprocal of M gives s * 255 / M for every
// sample s of the depth, which saves the scaled loops a division per sample. It holds
// at 16 bits (M = 255 * 257) and not at 10, 12 or 14; checked over all samples of
// every depth rather than argued.
bool reciprocalExact(std::int32_t maximum)
{
    // Every depth at once, the first time (about 130,000 quotients).
    static const std::array<bool, 17> exact = [] {
        std::array<bool, 17> all{};
        for (int bits = 9; bits <= 16; ++bits) {
            const std::int32_t top = (1 << bits) - 1;
            const double m = top, reciprocal = 1.0 / m;
            bool same = true;
            for (std::int32_t s = 0; s <= top && same; ++s)
                same = sameBits(SampleScale::variable<true>(static_cast<std::uint32_t>(s), m), s * 255.0 * reciprocal);
            all[bits] = same;
        }
        return all;
    }();
    return exact[std::bit_width(static_cast<std::uint32_t>(maximum))];
}

} // namespace

ProgramCode::Ref Program::constant(double value)
{
    const std::size_t count = code_.constants.size() / B;
    for (std::size_t k = 0; k < count; ++k)
        if (sameBits(code_.constants[k * B], value)) return {ProgramCode::Ref::Constant, static_cast<std::uint32_t>(k)};
    code_.constants.insert(code_.constants.end(), B, value);
    return {ProgramCode::Ref::Constant, static_cast<std::uint32_t>(count)};
}

Program::Program(const Expression& expression)
{
    // Block 0 is 0: the operands an operator of fewer than three takes, and y when
    // there is none.
    constant(0.0);
    using Ref = ProgramCode::Ref;
    std::vector<Ref> stack;
    std::vector<std::uint32_t> freeSlots;
    bool valid = true;
    for (const Token& token : expression.tokens()) {
        if (token.kind != TokenKind::Operator) {
            if (token.kind == TokenKind::Variable && (token.name == "x" || token.name == "y")) {
                stack.push_back({Ref::Input, token.name == "x" ? 0u : 1u});
                code_.usesY = code_.usesY || token.name == "y";
            }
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
            auto value = [&](Ref r) { return code_.constants[r.index * B]; };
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
            destination = code_.slotCount++;
        } else {
            destination = freeSlots.back();
            freeSlots.pop_back();
        }
        for (std::size_t k = 0; k < arity; ++k)
            if (operands[k].kind == Ref::Slot) freeSlots.push_back(operands[k].index);
        OperatorCode opCode = operatorCode(token.operation);
        if (opCode == OperatorCode::Divide && operands[1].kind == Ref::Constant) {
            // q = 2^k, |k| < 1022: a / q and a * (1 / q) are both the double nearest the
            // same exact quotient, for every a.
            int exponent = 0;
            const double q = code_.constants[operands[1].index * B];
            if (std::isfinite(q) && std::fabs(std::frexp(q, &exponent)) == 0.5 && exponent > -1021 && exponent < 1022) {
                opCode = OperatorCode::Multiply;
                operands[1] = constant(1.0 / q);
            }
        }
        code_.steps.push_back({opCode, token.operation, destination, operands[0], operands[1], operands[2]});
        stack.push_back({Ref::Slot, destination});
    }
    if (!valid || stack.size() != 1) {
        // What evaluate() gives for a malformed sequence.
        code_.steps.clear();
        code_.result = constant(-1.0);
        return;
    }
    code_.result = stack.back();
}

void Program::evaluate(const double* xs, const double* ys, double* out, std::size_t n, bool avx2) const
{
#if defined(__x86_64__) || defined(_M_X64)
    if (avx2) return evaluateAvx2(code_, xs, ys, out, n);
#else
    (void)avx2; // the AVX2 loops are built on x86-64 only
#endif
    program_rows::evaluate(code_, xs, ys, out, n);
}

void Program::mapPlane(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                       std::int32_t width, std::int32_t height, const SampleScale& scale, bool avx2) const
{
    const bool reciprocal = !scale.identity() && reciprocalExact(scale.maximum());
#if defined(__x86_64__) || defined(_M_X64)
    if (avx2) {
        mapPlaneAvx2(code_, dst, dstPitch, src, srcPitch, width, height, scale.maximum(), !scale.identity(),
                     reciprocal);
        return;
    }
#else
    (void)avx2; // the AVX2 loops are built on x86-64 only
#endif
    program_rows::mapPlane(code_, dst, dstPitch, src, srcPitch, width, height, scale.maximum(), !scale.identity(),
                           reciprocal);
}

} // namespace om
