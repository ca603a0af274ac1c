#pragma once
// Sample-valued parameters keep their 8-bit meaning at every depth: the script gives
// them on the 0..255 scale and they are scaled to the clip's 0..maximum, unless the
// script asks for the clip's own scale ("clipscale").

#include <cstdint>

namespace om {

// What a parameter's integer is to the samples: nothing (a count, a mode), a level (a
// value samples or magnitudes are compared with, "above t") or a value (a sample, or a
// distance between samples).
enum class SampleKind : std::uint8_t { None, Level, Value };

constexpr std::int32_t clampTo(std::int64_t v, std::int32_t top)
{
    return v < 0 ? 0 : v > top ? top : static_cast<std::int32_t>(v);
}

// round(v * maximum / 255) for v in 0..255: v * maximum / 255 is never halfway between
// two integers (255 is odd), so adding 127 before the division rounds it to nearest.
// v * 65535 stays below 2^24.
constexpr std::int32_t scaleValue(std::int32_t v, std::int32_t maximum)
{
    return (v * maximum + 127) / 255;
}

// The top of the step level t stands for: everything above t at 8 bits lies at or
// above round((t + 1) * maximum / 255) at the clip's depth, everything at or below it
// under that. At 8 bits t itself; 255 (nothing lies above) becomes maximum.
constexpr std::int32_t scaleLevel(std::int32_t t, std::int32_t maximum)
{
    return clampTo(scaleValue(t + 1, maximum) - 1, maximum);
}

// A script's integer of that kind for a clip whose largest sample is maximum: clamped
// to 0..255 and scaled, or clamped to 0..maximum in the clip's own scale.
constexpr std::int32_t sampleParameter(std::int64_t v, SampleKind kind, std::int32_t maximum, bool clipScale)
{
    if (kind == SampleKind::None) return static_cast<std::int32_t>(v);
    if (clipScale) return clampTo(v, maximum);
    const std::int32_t byte = clampTo(v, 255);
    return kind == SampleKind::Level ? scaleLevel(byte, maximum) : scaleValue(byte, maximum);
}

} // namespace om
