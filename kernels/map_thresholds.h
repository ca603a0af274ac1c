#pragma once
// Turning a magnitude (0..255) into a mask sample with a lower and an upper
// threshold: 0 (nothing), the magnitude itself, or 255 (strong). Shared by om_edge
// and om_motion.

#include <cstdint>

namespace om {

// The rule of the plain kernels: at or below t1 gives 0, above t2 gives 255, the
// magnitude in between.
constexpr std::uint8_t mapThresholds(std::uint8_t m, std::uint8_t t1, std::uint8_t t2)
{
    return m <= t1 ? 0 : m > t2 ? 255 : m;
}

// The rule of the optimised kernels, built from two independent comparisons: both
// above gives 255, exactly one gives the magnitude, none gives 0. It differs from
// the plain rule only when t1 > t2, for t2 < m <= t1 (here m, there 0).
constexpr std::uint8_t mapThresholdsOptimised(std::uint8_t m, std::uint8_t t1, std::uint8_t t2)
{
    const bool p = m > t1, q = m > t2;
    return p && q ? 255 : p != q ? m : 0;
}

} // namespace om
