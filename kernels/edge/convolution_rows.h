#pragma once
// Row operations of the separable convolution: the horizontal pass of one source
// row into a ring row, and the vertical combination of the window's ring rows into
// one output row. They are built once for the baseline processor and once for AVX2;
// the filter picks from rowsTable.

#include <cstdint>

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
