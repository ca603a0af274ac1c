#pragma once
// om_convolution: a separable convolution, a horizontal then a vertical filter,
// normalised by the product of the coefficient sums, with the edge samples repeated
// beyond the plane's edges. Integer arithmetic (rounding down) unless a coefficient
// list contains a ".", floating point (rounding half up) otherwise.

#include <cstdint>
#include <vector>

#include "framework/declared_parameters.h"
#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"
#include "kernels/edge/convolution.h"
#include "kernels/edge/convolution16.h"

namespace om {

class Convolution : public PlaneFilter<Convolution> {
public:
    static constexpr const char* scriptName = "om_convolution";
    static constexpr FrameLayout layout = layouts::newFrameOneClip;
    static auto declaredParameters()
    {
        return std::tuple{textParameter("horizontal", "1 1 1", &Convolution::horizontalText),
                          textParameter("vertical", "1 1 1", &Convolution::verticalText)};
    }
    static Signature signature() { return declaredSignature<Convolution>(); }

    explicit Convolution(const Parameters& parameters);

    bool floatingPoint() const { return floatingPoint_; }
    const std::vector<std::int32_t>& integerHorizontal() const { return intH; }
    const std::vector<std::int32_t>& integerVertical() const { return intV; }
    const std::vector<float>& floatHorizontal() const { return floatH; }
    const std::vector<float>& floatVertical() const { return floatV; }
    const FloatConvolutionPlan& floatConvolution() const { return floatPlan; }
    const kernels::convolution::RowOperations& rows() const { return *rows_; }

private:
    friend PlaneFilter<Convolution>;
    void processPlane(int plane, const Plane& dst, const SourcePlane& src, const SourcePlane&, const SourcePlane&,
                      std::int32_t width, std::int32_t height);

    std::string horizontalText, verticalText; // the coefficient lists as given
    bool floatingPoint_ = false;
    std::vector<std::int32_t> intH, intV; // integer mode
    std::vector<float> floatH, floatV;    // floating-point mode
    FloatConvolutionPlan floatPlan;       // how the floating-point lists are summed
    std::int32_t hcount = 0, vcount = 0;
    const kernels::convolution::RowOperations* rows_ = nullptr; // 8-bit, every plane's: they take any width
    PlaneKernels<Convolution16IntKernel> int16_{};                // 16-bit, by the lists' kind
    PlaneKernels<Convolution16FloatKernel> float16_{};
};

} // namespace om
