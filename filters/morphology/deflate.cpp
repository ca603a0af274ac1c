#include "filters/morphology/deflate.h"

#include <algorithm>

#include "filters/morphology/neighbourhood.h"
#include "kernels/morphology/inflate_simd.h"

namespace om {

void deflatePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    // The threshold is clamped by the filter already; a direct caller gets the same.
    morphology::rectangle<morphology::AverageRule<morphology::Darker>>(dst, dstPitch, src, srcPitch,
                                                                         std::clamp(threshold, 0, 255), width, height);
}

Signature Deflate::signature()
{
    // 256 is clamped to 255 like any other value: both defaults leave the movement free.
    return signatureWith(256, 255);
}

Deflate::Deflate(const Parameters& parameters) : Morphology(parameters)
{
    // The plain variant, in the fastest implementation the processor runs.
    addKernel<MorphologyKernel>(kernels::averageBest().deflate, 0, Constraint::requirement(0));
}

} // namespace om
