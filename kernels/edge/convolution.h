#pragma once
// The kernels of om_convolution: a horizontal then a vertical pass over the rows. The
// row operations (the horizontal pass of one source row into a ring row, and the
// vertical combination of the window's ring rows into one output row) are written once
// in convolution_rows.h and built for the baseline processor and for AVX2.

#include <cstdint>
#include <vector>

#include "kernels/edge/convolution_float_exact.h"
#include "kernels/instruction_sets.h"

namespace om::kernels::convolution {

// Exact division of a 16-bit sum by the normaliser: ((sum + bias) * multiplier) >> shift,
// where sum + bias never passes 2^16 - 1. The bias rounds (the floating-point lists
// with integer sums); it is 0 for the integer mode's truncated quotient.
struct Divider16 {
    std::uint32_t multiplier = 1;
    std::int32_t shift = 0;
    bool powerOfTwo = true; // multiplier is 1: a shift alone
    std::uint16_t bias = 0;
};

// Every pointer array `rows` holds the window's ring rows, oldest first. Padded source
// rows hold count - 1 replicated edge samples beyond the width, so that
// f[x] = sum over k of h[k] * padded[x + k].
struct RowOperations {
    // Small non-negative coefficients: every sum fits 16 bits.
    void (*horizontal16)(std::uint16_t* f, const std::uint8_t* padded, const std::uint16_t* h, std::int32_t count,
                         std::int32_t width);
    void (*vertical16)(std::uint8_t* dst, const std::uint16_t* const* rows, const std::uint16_t* v, std::int32_t count,
                       std::int32_t width, Divider16 divider, std::uint16_t* acc);
    // Any 32-bit coefficients, wrapping modulo 2^32; the quotient is sum * scale,
    // truncated toward zero and limited to 0..255 (see convolution.cpp).
    void (*horizontal32)(std::uint32_t* f, const std::uint8_t* padded, const std::int32_t* h, std::int32_t count,
                         std::int32_t width);
    void (*vertical32)(std::uint8_t* dst, const std::uint32_t* const* rows, const std::int32_t* v, std::int32_t count,
                       std::int32_t width, double scale, std::uint32_t* acc);
    // Floating point: sums in double, ring rows in single precision, the result
    // rounded half up by the byte rule.
    void (*horizontalFloat)(float* f, const std::uint8_t* padded, const float* h, std::int32_t count,
                            std::int32_t width, double* acc);
    void (*verticalFloat)(std::uint8_t* dst, const float* const* rows, const float* v, std::int32_t count,
                          std::int32_t width, double reciprocal, double* acc);
    // Floating point where every sum is exact in single precision (see
    // convolution_float_exact.h), so that the sums may be taken in float lanes; null
    // where no faster form exists.
    void (*horizontalFloatExact)(float* f, const std::uint8_t* padded, const float* h, std::int32_t count,
                                 std::int32_t width) = nullptr;
    void (*verticalFloatExact)(std::uint8_t* dst, const float* const* rows, const float* v, std::int32_t count,
                               std::int32_t width, const ExactFloatPlan& plan) = nullptr;
};

namespace plain {
extern const RowOperations rows;
}
namespace avx2 {
extern const RowOperations rows;
}

// Every implementation takes any width and gives the plain one's bytes.
inline constexpr Table<RowOperations> rowsTable{{{&plain::rows, nullptr, OMBREL_ON_X86(&avx2::rows)}}};

} // namespace om::kernels::convolution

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
