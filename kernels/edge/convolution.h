#pragma once
// The kernels of om_convolution: a horizontal then a vertical pass over the rows, with
// the row operations of kernels/edge/convolution_rows.h.

#include <cstdint>

#include "kernels/edge/convolution_rows.h"

namespace om {

using ConvolutionIntKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                                      std::int32_t srcPitch, const std::int32_t* horizontal,
                                      const std::int32_t* vertical, std::int32_t hcount, std::int32_t vcount,
                                      std::int32_t width, std::int32_t height);
using ConvolutionFloatKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                                        std::int32_t srcPitch, const float* horizontal, const float* vertical,
                                        std::int32_t hcount, std::int32_t vcount, std::int32_t width,
                                        std::int32_t height);

// Integer mode: the sum over the window divided by the product of the two coefficient
// sums, truncated toward zero and limited to 0..255. Sums wrap modulo 2^32; a zero
// normaliser divides by 1.
void convolutionIntKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                          const std::int32_t* horizontal, const std::int32_t* vertical, std::int32_t hcount,
                          std::int32_t vcount, std::int32_t width, std::int32_t height);
// Floating-point mode: horizontal sums kept in single precision, the window's sum in
// double, multiplied by the reciprocal of the normaliser and rounded half up.
void convolutionFloatKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                            const float* horizontal, const float* vertical, std::int32_t hcount, std::int32_t vcount,
                            std::int32_t width, std::int32_t height);

// The kernels with a given set of row operations (the kernels above use the best the
// processor runs; tests run each set).
void convolutionIntWith(const kernels::convolution::RowOperations& rows, std::uint8_t* dst, std::int32_t dstPitch,
                        const std::uint8_t* src, std::int32_t srcPitch, const std::int32_t* horizontal,
                        const std::int32_t* vertical, std::int32_t hcount, std::int32_t vcount, std::int32_t width,
                        std::int32_t height);
void convolutionFloatWith(const kernels::convolution::RowOperations& rows, std::uint8_t* dst, std::int32_t dstPitch,
                          const std::uint8_t* src, std::int32_t srcPitch, const float* horizontal,
                          const float* vertical, std::int32_t hcount, std::int32_t vcount, std::int32_t width,
                          std::int32_t height);

// A coefficient in single precision: values beyond its range become infinities,
// not-a-number stays.
float floatCoefficient(double value);

} // namespace om
