#pragma once
// The picture of `ombrel stats --plot`: over the frame numbers, the shares of
// non-zero and full (the clip's maximum) samples and the mean and mean difference; beside them the
// histogram of one frame.

#include <string>
#include <vector>

#include "cli/canvas.h"
#include "cli/frame_stats.h"

namespace om::cli {

inline constexpr int minPlotWidth = 320, minPlotHeight = 200, maxPlotSide = 4096;

// frames holds at least one entry, in frame order; `shown` is the frame whose
// histogram is drawn and must be among them.
Canvas drawStatsPlot(const std::vector<FrameStats>& frames, const Histogram& histogram, int shown,
                     const std::string& title, int width, int height);

} // namespace om::cli
