#include "kernels/fill_copy/fill_copy.h"

#include <cstring>

namespace om {

void fillPlain(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height, std::uint16_t value)
{
    if (width <= 0) return;
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch) std::memset(dst, static_cast<std::uint8_t>(value), static_cast<std::size_t>(width));
}

void copyPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
               std::int32_t width, std::int32_t height)
{
    if (width <= 0) return;
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        std::memcpy(dst, src, static_cast<std::size_t>(width));
}

void fillPlain16(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height,
                 std::uint16_t value)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch) {
        auto* row = reinterpret_cast<std::uint16_t*>(dst);
        for (std::int32_t x = 0; x < width; ++x) row[x] = value;
    }
}

void copyPlain16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 std::int32_t width, std::int32_t height)
{
    copyPlain(dst, dstPitch, src, srcPitch, width * 2, height);
}

namespace kernels::plain {
constinit const FillCopyImplementation fillCopy{{&fillPlain}, {&copyPlain}};
constinit const FillCopyImplementation fillCopy16{{&fillPlain16}, {&copyPlain16}};
}

} // namespace om
