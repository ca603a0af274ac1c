/*
 * Measures one plane of each frame handed in, prints a line for it at once, and keeps what the
 * closing outputs need. The constructor prints the header, each add() prints a row and stores its
 * figures, and finish() then writes the CSV file and draws the plot from the stored frames. The
 * frame last seen is carried from call to call, since a row's difference is taken against it.
 * Header and row builders are separate functions that must agree on column order and widths.
 */
#include "cli/stats_report.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "cli/stats_plot.h"
#include "frameserver/sinks/fd_io.h"
#include "frameserver/sinks/output_file.h"
#include "frameserver/sinks/png_writer.h"

namespace om::cli {

namespace {

// Indexed together with planeNames by options.plane, 0 to 2; a negative plane is mapped to entry 0
// before the lookup.
constexpr int planeIds[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
constexpr const char* planeNames[3] = {"Y", "U", "V"};

void print(const std::string& line)
{
    if (std::fputs(line.c_str(), stdout) < 0) throw std::runtime_error("cannot write to standard output");
}

std::string formatted(const char* format, auto... values)
{
    // One call yields at most 255 characters, as snprintf cuts the rest, so long lines are built
    // from several short pieces.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

} // namespace

// Only a reference to the options is kept, and finish() reads it again, so they must outlive the
// report.
StatsReport::StatsReport(const Options& o, int first, int maximum)
    : options_(o), plane_(planeIds[o.plane < 0 ? 0 : o.plane]), plotFrame_(o.plotFrame.value_or(first)),
      csvOnStdout_(o.csv == "-")
{
    print(csvOnStdout_ ? csvHeader(maximum) : textHeader(maximum));
    // A non-empty csv_ also serves as the flag that a CSV file is wanted; add() and finish() test
    // just that.
    if (!o.csv.empty() && !csvOnStdout_) csv_ = csvHeader(maximum);
}

namespace {

std::string percentileName(int p)
{
    return p == 0 ? "min" : p == 100 ? "max" : formatted("p%d", p);
}

// The columns a level takes in the table: its digits, and at least 3.
int levelWidth(int maximum)
{
    return std::max(3, static_cast<int>(std::to_string(maximum).size()));
}

} // namespace

std::string StatsReport::csvHeader(int maximum)
{
    std::string h = formatted("frame,at0_pct,between_pct,at%d_pct,mean", maximum);
    for (const int p : percentileLevels) h.append(",").append(percentileName(p));
    h += ",mean_abs_diff,mean_pct";
    for (const int p : percentileLevels) h.append(",").append(percentileName(p)).append("_pct");
    return h + ",mean_abs_diff_pct\n";
}

std::string StatsReport::csvLine(const FrameStats& s)
{
    std::string line = formatted("%d,%.6f,%.6f,%.6f,%.6f", s.frame, s.atZero, s.between, s.atFull, s.mean);
    for (const int v : s.percentiles) line += formatted(",%d", v);
    // The first frame of a clip has nothing to differ from: an empty field.
    line += s.meanAbsDifference ? formatted(",%.6f", *s.meanAbsDifference) : ",";
    line += formatted(",%.6f", s.percent(s.mean));
    for (const int v : s.percentiles) line += formatted(",%.6f", s.percent(v));
    // Without a difference the bare comma still closes the row with an empty last field, so each
    // row has as many fields as the header.
    return line + (s.meanAbsDifference ? formatted(",%.6f\n", s.percent(*s.meanAbsDifference)) : ",\n");
}

std::string StatsReport::textHeader(int maximum)
{
    // Columns with two decimals take w + 4: at 255, w is 3 and "255.00" fills 6 of 7 places.
    const int w = levelWidth(maximum);
    std::string h = formatted("frame   at 0 %%  %7s  %8s  %*s", formatted("1-%d %%", maximum - 1).c_str(),
                              formatted("at %d %%", maximum).c_str(), w + 4, "mean");
    for (const int p : percentileLevels) h += formatted("  %*s", w, percentileName(p).c_str());
    return h + formatted("  %*s   mean %%   diff %%\n", w + 4, "diff");
}

std::string StatsReport::textLine(const FrameStats& s)
{
    const int w = levelWidth(s.maximum);
    // The minimum widths 7 and 8 grow with the header's labels: "1-254 %" has 7 characters, but
    // "1-1022 %" has 8 and "at 1023 %" has 9.
    std::string line = formatted("%5d  %7.2f  %*.2f  %*.2f  %*.2f", s.frame, s.atZero,
                                 std::max(7, static_cast<int>(formatted("1-%d %%", s.maximum - 1).size())), s.between,
                                 std::max(8, static_cast<int>(formatted("at %d %%", s.maximum).size())), s.atFull, w + 4,
                                 s.mean);
    for (const int v : s.percentiles) line += formatted("  %*d", w, v);
    line += s.meanAbsDifference ? formatted("  %*.2f", w + 4, *s.meanAbsDifference) : formatted("  %*s", w + 4, "-");
    line += formatted("  %7.2f", s.percent(s.mean));
    // Eight spaces and the dash equal the 9 places of "  %7.2f".
    return line + (s.meanAbsDifference ? formatted("  %7.2f\n", s.percent(*s.meanAbsDifference)) : "        -\n");
}

void StatsReport::add(int n, const PVideoFrame& frame)
{
    const Levels levels = levelsOf(*frame, plane_);
    FrameStats s = summarise(levels);
    s.frame = n;
    if (previous_) s.meanAbsDifference = meanAbsDifference(*frame, *previous_, plane_);
    // Replaced only after the difference is taken; earlier, the frame would be compared with
    // itself.
    previous_ = frame;
    if (n == plotFrame_) plotHistogram_ = binsOf(levels);
    print(csvOnStdout_ ? csvLine(s) : textLine(s));
    if (!csv_.empty()) csv_ += csvLine(s);
    frames_.push_back(s);
}

void StatsReport::finish()
{
    // Output is buffered, so a failed write may show up only at this flush, after every print()
    // has succeeded.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw std::runtime_error("cannot write to standard output");
    if (!csv_.empty()) {
        server::OutputFile out(options_.csv);
        server::writeAll(out.fd(), csv_.data(), csv_.size(), options_.csv);
        // Reached only once the whole text is written, because an exception from writeAll skips
        // it.
        out.commit();
    }
    if (options_.plot.empty() || frames_.empty()) return;
    // Tested after the CSV file is committed, so a plot frame outside the range costs the plot but
    // not the figures.
    if (!plotHistogram_)
        throw std::runtime_error("--plot-frame " + std::to_string(plotFrame_) + " was not among the frames measured (" +
                                 std::to_string(frames_.front().frame) + " to " + std::to_string(frames_.back().frame) + ")");
    const std::string title = options_.script + ", plane " + planeNames[options_.plane < 0 ? 0 : options_.plane] + ", frames " +
                              std::to_string(frames_.front().frame) + "-" + std::to_string(frames_.back().frame);
    const Canvas c = drawStatsPlot(frames_, *plotHistogram_, plotFrame_, title, options_.plotWidth, options_.plotHeight);
    server::OutputFile out(options_.plot);
    server::writeRgbPng(out.fd(), options_.plot, c.width(), c.height(), c.pixels().data());
    out.commit();
}

} // namespace om::cli
