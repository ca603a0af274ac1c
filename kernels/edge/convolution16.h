#pragma once
// The kernels of om_convolution on 16-bit samples. The 8-bit row operations
// (convolution.h) are built around 16-bit sums of 8-bit samples; these take their own
// sums: the integer lists in 64-bit sums, the floating-point lists in double precision
// throughout (a 16-bit sample times a coefficient soon passes single precision's 24
// bits, so the horizontal sums are not narrowed to float as they are at 8 bits).

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

// Integer lists: the sum over the window (rows and columns past the edges repeat the
// edge samples) divided by the product of the two lists' sums, truncated toward zero
// and limited to 0..maximum. Sums wrap modulo 2^64 (at 8 bits they wrap modulo 2^32);
// a zero normaliser divides by 1.
using Convolution16IntKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                                        std::int32_t srcPitch, const std::int32_t* horizontal,
                                        const std::int32_t* vertical, std::int32_t hcount, std::int32_t vcount,
                                        std::int32_t width, std::int32_t height, std::int32_t maximum);
// Floating-point lists: the window's sum in double precision times the reciprocal of
// the normaliser (sum of v[i] x h[k], taken to single precision as the 8-bit kernels
// take it), rounded half up and limited to 0..maximum; not-a-number gives 0, so a zero
// normaliser gives the maximum where the sum is positive and 0 elsewhere.
using Convolution16FloatKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                                          std::int32_t srcPitch, const float* horizontal, const float* vertical,
                                          std::int32_t hcount, std::int32_t vcount, std::int32_t width,
                                          std::int32_t height, std::int32_t maximum);

namespace kernels {

struct Convolution16Implementation {
    Entry<Convolution16IntKernel> integer;
    Entry<Convolution16FloatKernel> floating;
};

namespace plain {
extern const Convolution16Implementation convolution16;
}
namespace sse2 {
extern const Convolution16Implementation convolution16;
}
namespace avx2 {
extern const Convolution16Implementation convolution16;
}

// The U16 column only: the 8-bit convolution is convolution::rowsTable's, whose row
// operations the 8-bit loop shares. Every implementation takes any width and gives
// the plain one's bytes.
inline constexpr Table<Convolution16Implementation> convolution16Table{
    {{}, {&plain::convolution16, OMBREL_ON_X86(&sse2::convolution16), OMBREL_ON_X86(&avx2::convolution16)}}};

} // namespace kernels
} // namespace om
