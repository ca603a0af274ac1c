#pragma once
// `ombrel stats`: collects the figures of each frame as it is rendered, prints one
// line per frame (a table, or CSV), and at the end writes the CSV file and the plot.

#include <optional>
#include <string>
#include <vector>

#include "cli/frame_stats.h"
#include "cli/options.h"
#include "host/video_frame.h"

namespace om::cli {

class StatsReport {
public:
    // first: the first frame of the range, whose histogram the plot shows unless
    // options.plotFrame names another; maximum: the clip's largest sample (2^bits - 1),
    // the full mask. Prints the header.
    StatsReport(const Options& options, int first, int maximum = 255);

    // The frame before the range, so that the first line has its difference too.
    void setPrevious(PVideoFrame frame) { previous_ = std::move(frame); }
    // Frames in order; each prints its line.
    void add(int n, const PVideoFrame& frame);
    // Writes the CSV file and the plot; throws std::runtime_error when one cannot be written.
    void finish();

    // The levels in the clip's own scale, named after its maximum (at255_pct, at1023_pct,
    // "1-254 %", "1-1022 %"), then the same in percent of the full mask.
    static std::string csvHeader(int maximum);
    static std::string csvLine(const FrameStats& s);
    static std::string textHeader(int maximum);
    static std::string textLine(const FrameStats& s);

private:
    const Options& options_;
    int plane_;
    int plotFrame_;
    bool csvOnStdout_;
    PVideoFrame previous_;
    std::vector<FrameStats> frames_;
    std::optional<Histogram> plotHistogram_;
    std::string csv_;
};

} // namespace om::cli
