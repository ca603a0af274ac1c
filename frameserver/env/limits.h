#pragma once
// Sizes the host accepts. Anything larger is refused before memory is allocated for
// it, so a corrupt header or a mistyped argument cannot exhaust the machine.

#include <climits>
#include <cstdint>
#include <string>

namespace om::server {

inline constexpr int maxDimension = 16384;
inline constexpr std::int64_t maxSamples = std::int64_t{8192} * 8192; // luma samples per frame
// The length of a clip read from a pipe: unknown until the stream ends.
inline constexpr int unknownLength = INT_MAX;
// The longest clip of known length; one more would read as a pipe's.
inline constexpr int maxLength = INT_MAX - 1;

// Empty when width x height is within the host's limits, whatever the format;
// otherwise why not.
inline std::string checkFrameLimits(std::int64_t width, std::int64_t height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) return "the size " + size + " is not positive";
    // Both sides are bounded before they are multiplied, and a size too large to hold
    // is that, odd or not.
    if (width > maxDimension || height > maxDimension || width * height > maxSamples)
        return "the size " + size + " is too large (at most " + std::to_string(maxDimension) + " on a side and " +
               std::to_string(maxSamples) + " samples)";
    return "";
}

// The same for 4:2:0 frames, which also need an even size.
inline std::string checkFrameSize(std::int64_t width, std::int64_t height)
{
    if (std::string bad = checkFrameLimits(width, height); !bad.empty()) return bad;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width % 2 != 0 || height % 2 != 0)
        return "the size " + size + " is odd; 4:2:0 video needs an even width and height";
    return "";
}

} // namespace om::server
