#include "kernels/pointwise/invert.h"

namespace om {

void invertPlain(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height, std::int32_t)
{
    for (std::int32_t y = 0; y < height; ++y, dst += pitch)
        for (std::int32_t x = 0; x < width; ++x) dst[x] = static_cast<std::uint8_t>(~dst[x]);
}

void invert16Plain(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
                   std::int32_t maximum)
{
    const auto m = static_cast<std::uint16_t>(maximum);
    for (std::int32_t y = 0; y < height; ++y, dst += pitch) {
        auto* row = reinterpret_cast<std::uint16_t*>(dst);
        for (std::int32_t x = 0; x < width; ++x) row[x] = static_cast<std::uint16_t>(m - row[x]);
    }
}

namespace kernels::plain {
constinit const InvertImplementation invert{{&invertPlain}};
constinit const InvertImplementation invert16{{&invert16Plain}};
}

} // namespace om
