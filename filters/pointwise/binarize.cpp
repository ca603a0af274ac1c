#include "filters/pointwise/binarize.h"

namespace om {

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
