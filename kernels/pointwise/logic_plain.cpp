/*
 * Combines two byte planes in place, sample by sample, with the first operand and the result both
 * in dst. Each operation passes its own lambda to one shared row loop, and the table at the end
 * gathers the functions so that callers can pick one by position. No width needs special handling,
 * because the loop takes one byte at a time.
 */
#include <algorithm>

#include "kernels/pointwise/logic.h"

namespace om {

namespace {

// One row loop for every operation: the inner loop has no branch, so the compiler
// vectorises it.
template <class Op>
void combineRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 std::int32_t width, std::int32_t height, Op op)
{
    // The pitches are byte steps added after each row, so padding beyond width is neither read nor
    // written. A zero or negative width or height writes nothing.
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        for (std::int32_t x = 0; x < width; ++x) dst[x] = op(dst[x], src[x]);
}

} // namespace

void logicAndPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a & b; });
}

void logicOrPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a | b; });
}

void logicXorPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a ^ b; });
}

void logicAndNotPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t width, std::int32_t height)
{
    // ~b is computed as an int with its high bits set, and the cast brings it back to a byte. With
    // a = 0xF0 and b = 0x3C, ~b is 0xC3 and the result 0xC0.
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a & static_cast<std::uint8_t>(~b); });
}

namespace {

// The complement falls on dst here, the reverse of logicAndNotPlain: 0xF0 and 0x3C give 0x0F &
// 0x3C = 0x0C.
void logicNotAndPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return static_cast<std::uint8_t>(~a) & b; });
}

} // namespace

void logicMinPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); });
}

void logicMaxPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) { return std::max(a, b); });
}

namespace kernels::plain {

// The order must match the operations passed to makeLogic, whose AndNot complements dst and so
// pairs with logicNotAndPlain in fourth place. logicAndNotPlain comes last because the vector
// tables fill only the first six places.
constinit const LogicImplementation logic{{{&logicAndPlain}, {&logicOrPlain}, {&logicXorPlain}, {&logicNotAndPlain},
                                           {&logicMinPlain}, {&logicMaxPlain}, {&logicAndNotPlain}}};

} // namespace kernels::plain
} // namespace om
