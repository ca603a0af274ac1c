#include "filters/pointwise/binarize.h"

namespace om {

void binarizeAbove(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                   std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y, dst += pitch)
        for (std::int32_t x = 0; x < width; ++x) dst[x] = dst[x] > threshold ? 255 : 0;
}

void binarizeAtOrBelow(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                       std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y, dst += pitch)
        for (std::int32_t x = 0; x < width; ++x) dst[x] = dst[x] <= threshold ? 255 : 0;
}

Signature Binarize::signature()
{
    Signature s{positionalClip(), Parameter(ParamValue::ofInt(128), "threshold"),
                Parameter(ParamValue::ofBool(false), "upper")};
    appendCommonParameters(s);
    return s;
}

Binarize::Binarize(const Parameters& parameters) : PlaneFilter(parameters)
{
    threshold = clampByte(parameters.get("threshold").intValue());
    // "upper" true keeps the dark side: samples at or below the threshold become 255.
    const BinarizeKernel k = parameters.get("upper").boolValue() ? &binarizeAtOrBelow : &binarizeAbove;
    addKernel<BinarizeKernel>(k, 0, Constraint::requirement(0));
}

void Binarize::processPlane(int, Kernel k, const Plane& dst, const SourcePlane&, const SourcePlane&, const SourcePlane&,
                       std::int32_t width, std::int32_t height)
{
    kernelAs<BinarizeKernel>(k)(dst.pointer, dst.pitch, threshold, width, height);
}

} // namespace om
