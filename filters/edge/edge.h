#pragma once
// om_edge: each processed plane becomes an edge map in a new frame. A 3 x 3 operator
// (sobel, roberts, laplace or a custom matrix) gives a magnitude from 0 to 255 that
// two thresholds turn into 0, the magnitude or 255. Neighbours outside the region are
// replaced by the nearest sample inside it.

#include <cstdint>
#include <string_view>

#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"

namespace om {

// `matrix` is ten signed 16-bit integers: the nine coefficients row by row (top-left
// to bottom-right), then `normalize`; only the custom kernels read it.
using EdgeKernelFunction = void(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                                std::int32_t srcPitch, const std::int16_t* matrix, std::int32_t t1, std::int32_t t2,
                                std::int32_t width, std::int32_t height);
using EdgeKernel = EdgeKernelFunction*;

// Plain kernels, any width, plain threshold rule. With l, r the left and right
// neighbours, a, b those above and below and z the centre:
// sobel |(r + b) - (l + a)| / 2, roberts |2z - r - b| / 2, laplace |8z - the eight| / 8,
// custom min(255, |sum of coefficient x sample| / |normalize|).
EdgeKernelFunction sobelPlain, robertsPlain, laplacePlain, customPlain;

// The same four with the optimised kernels' threshold rule, in plain code: they take
// the optimised kernels' place in builds that have none (other processors than
// x86-64), so that which variant a plane gets, and its bytes, depend on the processor
// and the flags only.
EdgeKernelFunction sobelOptimisedRule, robertsOptimisedRule, laplaceOptimisedRule, customOptimisedRule;

// Reads a custom matrix text into the ten-integer record: nine coefficients, then
// `normalize` from a tenth word or from the sum of their absolute values. False when
// the text has fewer than nine words.
bool readCustomMatrix(std::string_view text, std::int16_t matrix[10]);

// The shift that divides by `normalize` when it is 1, 2, 4, ..., 64 (what the
// optimised custom kernel handles), else -1.
int optimisedCustomShift(std::int16_t normalize);

class Edge : public PlaneFilter<Edge> {
public:
    static constexpr const char* scriptName = "om_edge";
    static constexpr FrameLayout layout = layouts::newFrameOneClip;
    static Signature signature();

    explicit Edge(const Parameters& parameters);

    const std::int16_t* matrix() const { return matrix_; }

private:
    friend PlaneFilter<Edge>;
    void processPlane(int plane, Kernel k, const Plane& dst, const SourcePlane& src, const SourcePlane&,
                      const SourcePlane&, std::int32_t width, std::int32_t height);

    std::int32_t thY1 = 10;
    std::int32_t thY2 = 10;
    std::int32_t thC1 = 10;
    std::int32_t thC2 = 10;
    // The nine coefficients and `normalize`, one record as the kernels take it.
    std::int16_t matrix_[10] = {};
};

} // namespace om
