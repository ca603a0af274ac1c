#pragma once
// om_convolution: a separable convolution, a horizontal then a vertical filter,
// normalised by the product of the coefficient sums, with the edge samples repeated
// beyond the plane's edges. Integer arithmetic (rounding down) unless a coefficient
// list contains a ".", floating point (rounding half up) otherwise.

#include <cstdint>
#include <vector>

#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"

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

namespace kernels::convolution {
struct RowOperations;
}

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

class Convolution : public PlaneFilter<Convolution> {
public:
    static constexpr const char* scriptName = "om_convolution";
    static constexpr FrameLayout layout = layouts::newFrameOneClip;
    static Signature signature();

    explicit Convolution(const Parameters& parameters);

    bool floatingPoint() const { return floatingPoint_; }
    const std::vector<std::int32_t>& integerHorizontal() const { return intH; }
    const std::vector<std::int32_t>& integerVertical() const { return intV; }
    const std::vector<float>& floatHorizontal() const { return floatH; }
    const std::vector<float>& floatVertical() const { return floatV; }

private:
    friend PlaneFilter<Convolution>;
    void processPlane(int plane, Kernel k, const Plane& dst, const SourcePlane& src, const SourcePlane&,
                      const SourcePlane&, std::int32_t width, std::int32_t height);

    bool floatingPoint_ = false;
    std::vector<std::int32_t> intH, intV; // integer mode
    std::vector<float> floatH, floatV;    // floating-point mode
    std::int32_t hcount = 0, vcount = 0;
};

} // namespace om
