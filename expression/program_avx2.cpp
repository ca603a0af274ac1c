// The compiled program's loops with AVX2 (this file is compiled with -mavx2, without
// fused multiply-add, so every value is the baseline build's).

#include "expression/program_rows.h"

namespace om {

void evaluateAvx2(const ProgramCode& code, const double* xs, const double* ys, double* out, std::size_t n)
{
    program_rows::evaluate(code, xs, ys, out, n);
}

void mapPlaneAvx2(const ProgramCode& code, std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                  std::int32_t srcPitch, std::int32_t width, std::int32_t height, std::int32_t maximum, bool scaled,
                  bool reciprocal)
{
    program_rows::mapPlane(code, dst, dstPitch, src, srcPitch, width, height, maximum, scaled, reciprocal);
}

} // namespace om
