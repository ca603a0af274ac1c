#include "kernels/fill_copy/fill_copy.h"
#include "kernels/pointwise/binarize.h"

namespace om {

namespace {

// Compares bytes with a byte so that the loop vectorises at full width; a threshold
// outside 0..255 makes every sample fall on one side.
template <bool above>
void binarize(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    if (threshold < 0 || threshold > 255) {
        const bool sampleAbove = threshold < 0;
        fillPlain(dst, pitch, width, height, sampleAbove == above ? 255 : 0);
        return;
    }
    // x > t exactly where the saturating difference x - t is not zero: byte arithmetic
    // that maps to the saturating-subtract and compare-equal instructions.
    const std::uint8_t t = static_cast<std::uint8_t>(threshold);
    constexpr std::uint8_t whenEqual = above ? 0 : 255;
    for (std::int32_t y = 0; y < height; ++y, dst += pitch)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t excess = static_cast<std::uint8_t>(dst[x] > t ? dst[x] - t : 0);
            dst[x] = excess == 0 ? whenEqual : static_cast<std::uint8_t>(~whenEqual);
        }
}

// The 16-bit rule: the same comparison on 16-bit samples, writing the depth's full mask.
template <bool above>
void binarize16(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                std::int32_t height, std::int32_t maximum)
{
    const auto full = static_cast<std::uint16_t>(maximum);
    if (threshold < 0 || threshold > 65535) {
        const bool sampleAbove = threshold < 0;
        fillPlain16(dst, pitch, width, height, sampleAbove == above ? full : 0);
        return;
    }
    const auto t = static_cast<std::uint16_t>(threshold);
    const std::uint16_t whenAbove = above ? full : 0, otherwise = above ? 0 : full;
    for (std::int32_t y = 0; y < height; ++y, dst += pitch) {
        auto* row = reinterpret_cast<std::uint16_t*>(dst);
        for (std::int32_t x = 0; x < width; ++x) row[x] = row[x] > t ? whenAbove : otherwise;
    }
}

} // namespace

void binarize16Above(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                     std::int32_t height, std::int32_t maximum)
{
    binarize16<true>(dst, pitch, threshold, width, height, maximum);
}

void binarize16AtOrBelow(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                         std::int32_t height, std::int32_t maximum)
{
    binarize16<false>(dst, pitch, threshold, width, height, maximum);
}

void binarizeAbove(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                   std::int32_t height, std::int32_t)
{
    binarize<true>(dst, pitch, threshold, width, height);
}

void binarizeAtOrBelow(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                       std::int32_t height, std::int32_t)
{
    binarize<false>(dst, pitch, threshold, width, height);
}

namespace kernels::plain {
constinit const BinarizeImplementation binarize{{&binarizeAbove}, {&binarizeAtOrBelow}};
constinit const BinarizeImplementation binarize16{{&binarize16Above}, {&binarize16AtOrBelow}};
}

} // namespace om
