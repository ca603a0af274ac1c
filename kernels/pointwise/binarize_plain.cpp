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

} // namespace

void binarizeAbove(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                   std::int32_t height)
{
    binarize<true>(dst, pitch, threshold, width, height);
}

void binarizeAtOrBelow(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                       std::int32_t height)
{
    binarize<false>(dst, pitch, threshold, width, height);
}

namespace kernels::plain {
constinit const BinarizeImplementation binarize{{&binarizeAbove}, {&binarizeAtOrBelow}};
}

} // namespace om
