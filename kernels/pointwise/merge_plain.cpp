#include "kernels/pointwise/merge.h"

namespace om {

void mergePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                std::int32_t)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch, mask += maskPitch)
        for (std::int32_t x = 0; x < width; ++x) {
            // At most 255 * 256 + 128: no clamping needed.
            const std::uint32_t m = mask[x];
            dst[x] = static_cast<std::uint8_t>((dst[x] * m + src[x] * (256u - m) + 128u) >> 8);
        }
}

void merge16Plain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                  std::int32_t maximum)
{
    int bits = 1;
    while (bits < 16 && (1 << bits) <= maximum) ++bits;
    const std::uint32_t scale = 1u << bits, half = scale >> 1;
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch, mask += maskPitch) {
        auto* d = reinterpret_cast<std::uint16_t*>(dst);
        const auto* s = reinterpret_cast<const std::uint16_t*>(src);
        const auto* w = reinterpret_cast<const std::uint16_t*>(mask);
        for (std::int32_t x = 0; x < width; ++x) {
            // With samples below 2^bits <= 2^16 and a weight below 2^bits the sum is
            // below (2^bits - 1) 2^bits + 2^(bits - 1) < 2^32. A mask sample above the
            // depth (not a sample of it) weighs what the depth's largest does.
            const std::uint32_t m = w[x] < scale ? w[x] : scale - 1;
            const std::uint32_t weight = m - (m >> 8);
            d[x] = static_cast<std::uint16_t>((d[x] * weight + s[x] * (scale - weight) + half) >> bits);
        }
    }
}

namespace kernels::plain {
constinit const MergeImplementation merge{{&mergePlain}, {&mergePlain}};
constinit const MergeImplementation merge16{{&merge16Plain}, {&merge16Plain}};
}

} // namespace om
