/*
 * Fills and copies byte rectangles row by row through the C library, for any width.
 */
#include "kernels/fill_copy/fill_copy.h"

#include <cstring>

namespace om {

void fillPlain(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height, std::uint16_t value)
{
    // A negative width would become a huge size_t in memset.
    if (width <= 0) return;
    // Only the low byte of value is stored: 0x1234 fills with 0x34.
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch) std::memset(dst, static_cast<std::uint8_t>(value), static_cast<std::size_t>(width));
}

void copyPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
               std::int32_t width, std::int32_t height)
{
    if (width <= 0) return;
    // Bytes between width and the pitch stay untouched.
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        std::memcpy(dst, src, static_cast<std::size_t>(width));
}

namespace kernels::plain {
constinit const FillCopyImplementation fillCopy{{&fillPlain}, {&copyPlain}};
}

} // namespace om
