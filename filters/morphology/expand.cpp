/*
 * Supplies four plain 8-bit dilation loops that share one rectangle walk and differ only in the
 * neighbourhood rule. The constructor gathers them into one kernel set, adds an optimised square
 * kernel on x86-64, and hands the set over with the parameters and the message for an unknown
 * mode.
 */
#include "filters/morphology/expand.h"

#include "filters/morphology/neighbourhood.h"

#if defined(__x86_64__) || defined(_M_X64)
#include "kernels/morphology/square_simd.h"
#endif

namespace om {

using morphology::Largest;

void expandSquare(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    // The threshold goes to the walk as given; nothing here clamps it.
    morphology::rectangle<morphology::SquareRule<Largest>>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

void expandHorizontal(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    morphology::rectangle<morphology::HorizontalRule<Largest>>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

void expandVertical(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    morphology::rectangle<morphology::VerticalRule<Largest>>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

void expandBoth(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    morphology::rectangle<morphology::BothRule<Largest>>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

Signature Expand::signature()
{
    // Two 8-bit samples differ by at most 255, so these default thresholds leave the rise free.
    return signatureWith(255, 255, {Parameter(ParamValue::ofString("square"), "mode")});
}

Expand::Expand(const Parameters& parameters) : Morphology(parameters)
{
    // The plain kernels go in as square, horizontal, vertical, both; the optimised entry stays
    // null where the build is not for x86-64.
    ExtremumKernels k{{&expandSquare, &expandHorizontal, &expandVertical, &expandBoth}, nullptr};
#if defined(__x86_64__) || defined(_M_X64)
    k.optimisedSquare = kernels::squareBest().expand;
#endif
    addExtremumKernels(parameters, k, unknownModeMessage);
}

} // namespace om
