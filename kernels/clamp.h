#pragma once
// Clamping an integer argument into 0..255, as thresholds and fill values are.

#include <cstdint>

namespace om {

constexpr std::int32_t clampByte(std::int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

} // namespace om
