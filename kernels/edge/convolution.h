#pragma once
// The kernels of om_convolution: a horizontal then a vertical pass over the rows, with
// the row operations of kernels/edge/convolution_rows.h.

#include <cstdint>
#include <vector>

#include "kernels/edge/convolution_rows.h"

namespace om {

// How a floating-point list is summed, decided once when the filter is built: 16-bit
// integer sums, float lanes or double sums, each giving the double sums' bytes (see
// convolution_float_exact.h).
struct FloatConvolutionPlan {
    kernels::convolution::ExactFloatPlan exact; // with the reciprocal 1 / Df
    bool integerSums = false;
    kernels::convolution::Divider16 rounding;
    std::vector<std::uint16_t> h16, v16; // the lists' integers, for integer sums
};

FloatConvolutionPlan floatConvolutionPlan(const float* horizontal, const float* vertical, std::int32_t hcount,
                                          std::int32_t vcount);

// Integer mode: the sum over the window divided by the product of the two coefficient
// sums, truncated toward zero and limited to 0..255. Sums wrap modulo 2^32; a zero
// normaliser divides by 1. Floating-point mode: horizontal sums kept in single
// precision, the window's sum in double, multiplied by the reciprocal of the
// normaliser and rounded half up; the plan is the lists' own (floatConvolutionPlan).
// `rows` is an implementation of kernels::convolution::rowsTable.
void convolutionIntWith(const kernels::convolution::RowOperations& rows, std::uint8_t* dst, std::int32_t dstPitch,
                        const std::uint8_t* src, std::int32_t srcPitch, const std::int32_t* horizontal,
                        const std::int32_t* vertical, std::int32_t hcount, std::int32_t vcount, std::int32_t width,
                        std::int32_t height);
void convolutionFloatWith(const kernels::convolution::RowOperations& rows, std::uint8_t* dst, std::int32_t dstPitch,
                          const std::uint8_t* src, std::int32_t srcPitch, const float* horizontal,
                          const float* vertical, std::int32_t hcount, std::int32_t vcount, std::int32_t width,
                          std::int32_t height, const FloatConvolutionPlan& plan);

// A coefficient in single precision: values beyond its range become infinities,
// not-a-number stays.
float floatCoefficient(double value);

} // namespace om
