#pragma once
// The kernels of om_edge: the plain ones for any width, and optimised ones for widths
// that are multiples of 8, one implementation per instruction set. The optimised ones
// compute the plain kernels' magnitudes and apply the optimised threshold rule.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

// `matrix` is ten signed 16-bit integers: the nine coefficients row by row (top-left
// to bottom-right), then `normalize`; only the custom kernels read it. `maximum` is the
// depth's full mask, 2^bits - 1 (the 8-bit kernels write 255); the thresholds are in
// the depth's own scale.
using EdgeKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                            std::int32_t srcPitch, const std::int16_t* matrix, std::int32_t t1, std::int32_t t2,
                            std::int32_t width, std::int32_t height, std::int32_t maximum);

// Plain kernels, any width, plain threshold rule. With l, r the left and right
// neighbours, a, b those above and below and z the centre:
// sobel |(r + b) - (l + a)| / 2, roberts |2z - r - b| / 2, laplace |8z - the eight| / 8,
// custom min(255, |sum of coefficient x sample| / |normalize|).
void sobelPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                std::int32_t height, std::int32_t maximum = 255);
void robertsPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                  std::int32_t height, std::int32_t maximum = 255);
void laplacePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                  std::int32_t height, std::int32_t maximum = 255);
void customPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 const std::int16_t* matrix, std::int32_t t1, std::int32_t t2, std::int32_t width,
                 std::int32_t height, std::int32_t maximum = 255);

// The shift that divides by `normalize` when it is 1, 2, 4, ..., 64 (what the
// optimised custom kernel handles), else -1.
int optimisedCustomShift(std::int16_t normalize);

namespace kernels {

enum EdgeOperator { EdgeSobel, EdgeRoberts, EdgeLaplace, EdgeCustom, edgeOperatorCount };

// The plain implementation has both rules of every operator, for any width. The
// vector ones have the paired rule for widths that are multiples of 8 (custom: for
// `normalize` 1, 2, 4, ..., 64, in 16-bit lanes when every sum fits them, else
// 32-bit) and the plain rule of the custom operator for any width.
struct EdgeImplementation {
    Entry<EdgeKernel> plainRule[edgeOperatorCount];
    Entry<EdgeKernel> pairedRule[edgeOperatorCount]; // the optimised threshold rule (map_thresholds.h)
};

namespace plain {
extern const EdgeImplementation edge;
// The same operators on 16-bit samples, magnitudes limited to the depth's maximum.
extern const EdgeImplementation edge16;
}
// The vector 16-bit implementations have both rules of every operator for any width
// (the plain kernel below 8 samples; for a custom matrix whose sums would leave 32-bit
// lanes at the clip's depth, or single precision for a `normalize` that is not 2^k).
namespace sse2 {
extern const EdgeImplementation edge;
extern const EdgeImplementation edge16;
}
namespace avx2 {
extern const EdgeImplementation edge;
extern const EdgeImplementation edge16;
}

inline constexpr Table<EdgeImplementation> edgeTable{
    {{&plain::edge, OMBREL_ON_X86(&sse2::edge), OMBREL_ON_X86(&avx2::edge)}, {&plain::edge16, OMBREL_ON_X86(&sse2::edge16), OMBREL_ON_X86(&avx2::edge16)}}};

} // namespace kernels
} // namespace om
