/*
 * Blends src into dst in place, weighted per sample by a mask plane, for any width.
 */
#include "kernels/pointwise/merge.h"

namespace om {

void mergePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch, mask += maskPitch)
        for (std::int32_t x = 0; x < width; ++x) {
            // At most 255 * 256 + 128: no clamping needed.
            const std::uint32_t m = mask[x];
            // Mask 0 gives src exactly, but 255 still leaves src a 1/256 share: dst 255 over src 0
            // gives 65153 >> 8 = 254.
            dst[x] = static_cast<std::uint8_t>((dst[x] * m + src[x] * (256u - m) + 128u) >> 8);
        }
}

namespace kernels::plain {
constinit const MergeImplementation merge{{&mergePlain}, {&mergePlain}};
}

} // namespace om
