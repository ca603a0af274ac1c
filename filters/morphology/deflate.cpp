#include "filters/morphology/deflate.h"

#include "filters/morphology/neighbourhood.h"

namespace om {

void deflatePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    morphology::rectangle<morphology::AverageRule<morphology::Darker>>(dst, dstPitch, src, srcPitch, threshold, width,
                                                                         height);
}

Signature Deflate::signature()
{
    // 256 is clamped to 255 like any other value: both defaults leave the movement free.
    return signatureWith(256, 255);
}

Deflate::Deflate(const Parameters& parameters) : Morphology(parameters)
{
    addKernel<MorphologyKernel>(&deflatePlain, 0, Constraint::requirement(0));
}

} // namespace om
