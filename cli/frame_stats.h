#pragma once
// The figures `ombrel stats` prints for one plane of one frame.

#include <array>
#include <cstdint>
#include <optional>

#include "host/video_frame.h"

namespace om::cli {

using Histogram = std::array<std::uint64_t, 256>;

// The percentiles of the summary: the smallest value v with at least p % of the
// samples at or below v (so 0 % is the minimum and 100 % the maximum).
inline constexpr std::array<int, 7> percentileLevels = {0, 5, 25, 50, 75, 95, 100};

struct FrameStats {
    int frame = 0;
    std::uint64_t samples = 0;
    // Shares of the samples, in percent: at 0, from 1 to 254, at 255.
    double atZero = 0, between = 0, atFull = 0;
    double mean = 0;
    std::array<int, percentileLevels.size()> percentiles{};
    // The mean of |this frame - previous frame|; none for a clip's first frame.
    std::optional<double> meanAbsDifference;
};

Histogram histogramOf(const VideoFrame& frame, int plane);

// Everything but the frame number and the difference.
FrameStats summarise(const Histogram& histogram);

// Mean absolute difference of the same plane of two frames of one size.
double meanAbsDifference(const VideoFrame& a, const VideoFrame& b, int plane);

} // namespace om::cli
