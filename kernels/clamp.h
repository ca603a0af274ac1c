#pragma once
// Clamping an integer into the range of a sample: thresholds and sample-valued
// arguments are clamped so when a filter binds them, kernels clamp what they are given.

#include <cstdint>

#include "kernels/sample_type.h"

namespace om {

constexpr std::int32_t clampByte(std::int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

constexpr std::int32_t clampSample(std::int32_t v, SampleType type)
{
    const std::int32_t top = sampleMax(type);
    return v < 0 ? 0 : v > top ? top : v;
}

} // namespace om
