#include "cli/stats_report.h"

#include <cstdio>
#include <stdexcept>

#include "cli/stats_plot.h"
#include "frameserver/sinks/fd_io.h"
#include "frameserver/sinks/output_file.h"
#include "frameserver/sinks/png_writer.h"

namespace om::cli {

namespace {

constexpr int planeIds[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
constexpr const char* planeNames[3] = {"Y", "U", "V"};

void print(const std::string& line)
{
    if (std::fputs(line.c_str(), stdout) < 0) throw std::runtime_error("cannot write to standard output");
}

std::string formatted(const char* format, auto... values)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

} // namespace

StatsReport::StatsReport(const Options& o, int first)
    : options_(o), plane_(planeIds[o.plane < 0 ? 0 : o.plane]), plotFrame_(o.plotFrame.value_or(first)),
      csvOnStdout_(o.csv == "-")
{
    print(csvOnStdout_ ? csvHeader() : textHeader());
    if (!o.csv.empty() && !csvOnStdout_) csv_ = csvHeader();
}

std::string StatsReport::csvHeader()
{
    std::string h = "frame,at0_pct,between_pct,at255_pct,mean";
    for (const int p : percentileLevels) h += p == 0 ? ",min" : p == 100 ? ",max" : formatted(",p%d", p);
    return h + ",mean_abs_diff\n";
}

std::string StatsReport::csvLine(const FrameStats& s)
{
    std::string line = formatted("%d,%.6f,%.6f,%.6f,%.6f", s.frame, s.atZero, s.between, s.atFull, s.mean);
    for (const int v : s.percentiles) line += formatted(",%d", v);
    // The first frame of a clip has nothing to differ from: an empty field.
    return line + (s.meanAbsDifference ? formatted(",%.6f\n", *s.meanAbsDifference) : ",\n");
}

std::string StatsReport::textHeader()
{
    std::string h = "frame   at 0 %  1-254 %  at 255 %     mean";
    for (const int p : percentileLevels) h += formatted("%5s", p == 0 ? "min" : p == 100 ? "max" : formatted("p%d", p).c_str());
    return h + "     diff\n";
}

std::string StatsReport::textLine(const FrameStats& s)
{
    std::string line = formatted("%5d  %7.2f  %7.2f  %8.2f  %7.2f", s.frame, s.atZero, s.between, s.atFull, s.mean);
    for (const int v : s.percentiles) line += formatted("  %3d", v);
    return line + (s.meanAbsDifference ? formatted("  %7.2f\n", *s.meanAbsDifference) : "        -\n");
}

void StatsReport::add(int n, const PVideoFrame& frame)
{
    const Histogram h = histogramOf(*frame, plane_);
    FrameStats s = summarise(h);
    s.frame = n;
    if (previous_) s.meanAbsDifference = meanAbsDifference(*frame, *previous_, plane_);
    previous_ = frame;
    if (n == plotFrame_) plotHistogram_ = h;
    print(csvOnStdout_ ? csvLine(s) : textLine(s));
    if (!csv_.empty()) csv_ += csvLine(s);
    frames_.push_back(s);
}

void StatsReport::finish()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw std::runtime_error("cannot write to standard output");
    if (!csv_.empty()) {
        server::OutputFile out(options_.csv);
        server::writeAll(out.fd(), csv_.data(), csv_.size(), options_.csv);
        out.commit();
    }
    if (options_.plot.empty() || frames_.empty()) return;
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
