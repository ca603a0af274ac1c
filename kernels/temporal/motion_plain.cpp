#include "kernels/clamp.h"
#include "kernels/fill_copy/fill_copy.h"
#include "kernels/map_thresholds.h"
#include "kernels/temporal/motion.h"

namespace om {

namespace {

// Writes the mask and, when measuring, returns the sum of absolute differences.
// Frame n's sample is read before its place is overwritten, so one pass serves both;
// a scene change then overwrites the mask with the fill.
template <bool measure, bool optimisedRule>
std::uint64_t maskRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                       std::uint8_t t1, std::uint8_t t2, std::int32_t width, std::int32_t height)
{
    // 32-bit partial sums stay exact up to 2^24 samples (255 x 2^24 < 2^32).
    constexpr std::int32_t chunk = 1 << 24;
    std::uint64_t total = 0;
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, prev += prevPitch) {
        for (std::int32_t x0 = 0; x0 < width; x0 += chunk) {
            const std::int32_t end = width - x0 > chunk ? x0 + chunk : width;
            std::uint32_t sum = 0;
            for (std::int32_t x = x0; x < end; ++x) {
                const std::uint8_t a = dst[x], b = prev[x];
                const std::uint8_t m = static_cast<std::uint8_t>(a > b ? a - b : b - a);
                if constexpr (measure) sum += m;
                dst[x] = optimisedRule ? mapThresholdsOptimised(m, t1, t2) : mapThresholds(m, t1, t2);
            }
            total += sum;
        }
    }
    return total;
}

std::uint8_t asByte(std::int32_t v) { return static_cast<std::uint8_t>(clampByte(v)); }

} // namespace

bool isSceneChange(std::uint64_t differenceSum, std::int32_t thT, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return false; // no sample: the sum 0 exceeds nothing
    const std::uint64_t samples = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (thT < 0) return true;
    // S > thT x N without forming the product: compare the quotient, then the remainder.
    const std::uint64_t quotient = differenceSum / samples;
    const auto threshold = static_cast<std::uint64_t>(thT);
    return quotient > threshold || (quotient == threshold && differenceSum % samples != 0);
}

namespace {

template <bool optimisedRule>
std::uint8_t motionWithRule(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev,
                            std::int32_t prevPitch, std::int32_t t1, std::int32_t t2, std::int32_t thT,
                            std::int32_t decision, std::int32_t scValue, std::int32_t width, std::int32_t height)
{
    if (decision == Change) {
        fillPlain(dst, dstPitch, width, height, asByte(scValue));
        return 1;
    }
    if (decision >= 2) {
        maskRows<false, optimisedRule>(dst, dstPitch, prev, prevPitch, asByte(t1), asByte(t2), width, height);
        return 0;
    }
    const std::uint64_t sum =
        maskRows<true, optimisedRule>(dst, dstPitch, prev, prevPitch, asByte(t1), asByte(t2), width, height);
    if (!isSceneChange(sum, thT, width, height)) return 0;
    fillPlain(dst, dstPitch, width, height, asByte(scValue));
    return 1;
}

} // namespace

std::uint8_t motionPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                         std::int32_t t1, std::int32_t t2, std::int32_t thT, std::int32_t decision,
                         std::int32_t scValue, std::int32_t width, std::int32_t height)
{
    return motionWithRule<false>(dst, dstPitch, prev, prevPitch, t1, t2, thT, decision, scValue, width, height);
}

namespace kernels::plain {

constinit const MotionImplementation motion{{&motionPlain}, {&motionWithRule<true>}};

} // namespace kernels::plain
} // namespace om
