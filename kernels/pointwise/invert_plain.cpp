/*
 * Complements bytes in place, row by row, for any width.
 */
#include "kernels/pointwise/invert.h"

namespace om {

void invertPlain(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height)
{
    // ~ works on the promoted int; the cast keeps the low byte, so 200 gives 55.
    for (std::int32_t y = 0; y < height; ++y, dst += pitch)
        for (std::int32_t x = 0; x < width; ++x) dst[x] = static_cast<std::uint8_t>(~dst[x]);
}

namespace kernels::plain {
constinit const InvertImplementation invert{{&invertPlain}};
}

} // namespace om
