#pragma once
// An expression compiled for many inputs at once: a straight-line list of steps, each
// one operation over a block of doubles, written as a plain loop the compiler
// vectorises.
//
// Every value is computed by the double operations Expression::evaluate performs for
// it (the same IEEE operations on the same operands, the same library functions for
// the operators without a loop of their own), so each result is bit for bit the one
// evaluating the expression at that x and y gives. Steps whose operands are all
// numbers are computed once, when the program is built; a division by a power of two
// becomes the multiplication by its reciprocal, which gives the same double.

#include <cstddef>
#include <cstdint>

#include "expression/expression.h"
#include "expression/program_code.h"
#include "expression/sample_scale.h"

namespace om {

class Program {
public:
    static constexpr std::size_t blockSize = ProgramCode::blockSize;

    // Its variables "x" and "y" are the inputs; any other variable keeps the value it
    // has now. A malformed expression gives -1 everywhere, as evaluate() does.
    explicit Program(const Expression& expression);

    // out[i] is the expression's value at x = xs[i], y = ys[i] (y = 0 when ys is null).
    // avx2: as for mapPlane.
    void evaluate(const double* xs, const double* ys, double* out, std::size_t n, bool avx2 = false) const;

    // Each 16-bit sample d of the first `width` of each row of dst, with the sample s
    // at the same place in src (null: none), becomes
    // scale.toSample(value at x = scale.toVariable(d), y = scale.toVariable(s)).
    // avx2: with the loops built for AVX2, where they are built (x86-64); the caller
    // says whether the processor runs them. The samples are the same.
    void mapPlane(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t width, std::int32_t height, const SampleScale& scale, bool avx2 = false) const;

    // The operations left after the numbers are folded, for tests and figures.
    std::size_t stepCount() const { return code_.steps.size(); }

private:
    ProgramCode::Ref constant(double value);

    ProgramCode code_;
};

} // namespace om
