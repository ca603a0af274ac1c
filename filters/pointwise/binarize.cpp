#include "filters/pointwise/binarize.h"

#include "framework/fill_copy.h"

namespace om {

namespace {

// Compares bytes with a byte so that the loop vectorises at full width; a threshold
// outside 0..255 makes every sample fall on one side.
template <bool above>
void binarize(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    if (threshold < 0 || threshold > 255) {
        const bool sampleAbove = threshold < 0;
        fillPlain(dst, pitch, width, height, sampleAbove == above ? 255 : 0);
        return;
    }
    // x > t exactly where the saturating difference x - t is not zero: byte arithmetic
    // that maps to the saturating-subtract and compare-equal instructions.
    const std::uint8_t t = static_cast<std::uint8_t>(threshold);
    constexpr std::uint8_t whenEqual = above ? 0 : 255;
    for (std::int32_t y = 0; y < height; ++y, dst += pitch)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t excess = static_cast<std::uint8_t>(dst[x] > t ? dst[x] - t : 0);
            dst[x] = excess == 0 ? whenEqual : static_cast<std::uint8_t>(~whenEqual);
        }
}

} // namespace

void binarizeAbove(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                   std::int32_t height)
{
    binarize<true>(dst, pitch, threshold, width, height);
}

void binarizeAtOrBelow(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                       std::int32_t height)
{
    binarize<false>(dst, pitch, threshold, width, height);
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
