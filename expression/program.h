#pragma once
// An expression compiled for many inputs at once: a straight-line list of steps, each
// one operation over a block of doubles, written as a plain loop the compiler
// vectorises.
//
// Every value is computed by the double operations Expression::evaluate performs for
// it (the same IEEE operations on the same operands, the same library functions for
// the operators without a loop of their own), so each result is bit for bit the one
// evaluating the expression at that x and y gives. Steps whose operands are all
// numbers are computed once, when the program is built.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "expression/expression.h"
#include "expression/operators.h"
#include "expression/sample_scale.h"

namespace om {

class Program {
public:
    // The values evaluated together: 256 doubles per operand, 2 KiB, so that a
    // program's working blocks stay in the first-level caches.
    static constexpr std::size_t blockSize = 256;

    // `expression` must be valid (isValid()). Its variables "x" and "y" are the
    // inputs; any other variable keeps the value it has now.
    explicit Program(const Expression& expression);

    // out[i] is the expression's value at x = xs[i], y = ys[i] (y = 0 when ys is null).
    void evaluate(const double* xs, const double* ys, double* out, std::size_t n) const;

    // Each 16-bit sample d of the first `width` of each row of dst, with the sample s
    // at the same place in src (null: none), becomes
    // scale.toSample(value at x = scale.toVariable(d), y = scale.toVariable(s)).
    void mapPlane(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t width, std::int32_t height, const SampleScale& scale) const;

    // The operations left after the numbers are folded, for tests and figures.
    std::size_t stepCount() const { return steps_.size(); }

private:
    struct Ref {
        enum Kind : std::uint8_t { Input, Slot, Constant } kind = Constant;
        std::uint32_t index = 0;
    };
    struct Step {
        OperatorCode code;
        TokenOperation operation;
        std::uint32_t destination; // a slot none of the operands uses
        Ref a, b, c;
    };
    // The blocks a run writes: x, y, then the slots.
    std::size_t scratchDoubles() const { return (2 + slotCount_) * blockSize; }
    // Runs every step over n <= blockSize inputs; the result's block.
    const double* runBlock(const double* x, const double* y, double* scratch, std::size_t n) const;
    Ref constant(double value);
    template <bool Scaled>
    void mapRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 std::int32_t width, std::int32_t height, double m) const;

    std::vector<Step> steps_;
    std::vector<double> constants_; // block k holds constant k, repeated
    std::uint32_t slotCount_ = 0;
    Ref result_;
};

} // namespace om
