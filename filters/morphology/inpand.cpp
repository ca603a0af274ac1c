/*
 * Supplies the erosion counterparts of the dilation loops: one rectangle walk, run with four
 * neighbourhood rules that each take the smallest value. The constructor passes these plain
 * kernels on together with the script parameters, and on x86-64 also offers an optimised kernel
 * for the square neighbourhood alone.
 */
#include "filters/morphology/inpand.h"

#include "filters/morphology/neighbourhood.h"

#if defined(__x86_64__) || defined(_M_X64)
#include "kernels/morphology/square_simd.h"
#endif

namespace om {

using morphology::Smallest;

void inpandSquare(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    // As with dilation, the threshold is passed on unclamped, so a direct caller has to keep it in
    // range.
    morphology::rectangle<morphology::SquareRule<Smallest>>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

void inpandHorizontal(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    morphology::rectangle<morphology::HorizontalRule<Smallest>>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

void inpandVertical(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    morphology::rectangle<morphology::VerticalRule<Smallest>>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

void inpandBoth(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    morphology::rectangle<morphology::BothRule<Smallest>>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

Signature Inpand::signature()
{
    // No 8-bit sample can fall by more than 255, so by default the thresholds do not limit the
    // result.
    return signatureWith(255, 255, {Parameter(ParamValue::ofString("square"), "mode")});
}

Inpand::Inpand(const Parameters& parameters) : Morphology(parameters)
{
    // The order is square, horizontal, vertical, both, and must be kept when editing, since the
    // entries are told apart by position.
    ExtremumKernels k{{&inpandSquare, &inpandHorizontal, &inpandVertical, &inpandBoth}, nullptr};
#if defined(__x86_64__) || defined(_M_X64)
    k.optimisedSquare = kernels::squareBest().inpand;
#endif
    addExtremumKernels(parameters, k, unknownModeMessage);
}

} // namespace om
