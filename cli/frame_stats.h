#pragma once
// The figures `ombrel stats` prints for one plane of one frame, at any depth.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/video_frame.h"

namespace om::cli {

// How many samples of a plane have each value, 0 to the clip's largest (2^bits - 1).
struct Levels {
    int maximum = 255;
    std::vector<std::uint64_t> counts; // maximum + 1 entries
};

// 256 bins, for pictures: 0 and the largest value each alone at the ends, the values
// between spread over bins 1 to 254 (at 8 bits, each value its own bin).
using Histogram = std::array<std::uint64_t, 256>;

// The percentiles of the summary: the smallest value v with at least p % of the
// samples at or below v (so 0 % is the minimum and 100 % the maximum).
inline constexpr std::array<int, 7> percentileLevels = {0, 5, 25, 50, 75, 95, 100};

struct FrameStats {
    int frame = 0;
    int maximum = 255; // the full mask: the clip's largest sample
    std::uint64_t samples = 0;
    // Shares of the samples, in percent: at 0, between, at the maximum.
    double atZero = 0, between = 0, atFull = 0;
    double mean = 0; // in the clip's own scale, as are the percentiles and the difference
    std::array<int, percentileLevels.size()> percentiles{};
    // The mean of |this frame - previous frame|; none for a clip's first frame.
    std::optional<double> meanAbsDifference;

    // A figure of the clip's scale in percent of the full mask.
    double percent(double v) const { return 100.0 * v / maximum; }
};

// plane: PLANAR_Y, PLANAR_U or PLANAR_V. Throws std::runtime_error for a plane the
// frame lacks (U or V of greyscale).
Levels levelsOf(const VideoFrame& frame, int plane);
Histogram binsOf(const Levels& levels);
Histogram histogramOf(const VideoFrame& frame, int plane);

// Everything but the frame number and the difference.
FrameStats summarise(const Levels& levels);
FrameStats summarise(const Histogram& histogram); // of 8-bit samples

// Mean absolute difference of the same plane of two frames of one size and format.
double meanAbsDifference(const VideoFrame& a, const VideoFrame& b, int plane);

} // namespace om::cli
