/*
 * Draws the statistics of a run of frames into one canvas: two line charts stacked on the left and
 * a histogram with two lines of figures on the right. drawStatsPlot() divides the area and picks
 * the scales; a Panel maps values to pixels within its part and draws axes, series and the marker
 * of the shown frame. Drawing order matters throughout, since later strokes cover earlier ones:
 * axes come first, then the marker, then the lines.
 */
#include "cli/stats_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace om::cli {

namespace {

constexpr Rgb white{255, 255, 255}, ink{40, 40, 40}, grid{225, 225, 225}, axis{120, 120, 120};
constexpr Rgb blue{31, 119, 180}, red{214, 39, 40}, green{44, 160, 44}, orange{255, 127, 14}, bars{90, 90, 90};

// x1 and y1 lie just outside the rectangle, so the last pixel row is y1 - 1 and neighbouring
// rectangles can share an edge value.
struct Rect {
    int x0, y0, x1, y1;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

// One line of a chart. The label is borrowed, so its text must outlive the call that draws it; a
// value of nullopt leaves a gap in the line.
struct Series {
    const char* label;
    Rgb colour;
    std::function<std::optional<double>(const FrameStats&)> value;
};

std::string format(double v)
{
    char buffer[32];
    if (v == std::floor(v)) std::snprintf(buffer, sizeof buffer, "%.0f", v);
    else std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// A step of 1, 2 or 5 times a power of ten that cuts `range` into at most `most` parts.
double niceStep(double range, int most)
{
    // The lower bound keeps log10 away from zero when the range is empty, as with a single frame.
    const double raw = std::max(range / most, 1e-9);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // For a range of 100 in at most 5 parts, raw is 20 and power is 10, so 2 * 10 is the first
    // step large enough.
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    return 10 * power;
}

// Maps data values to pixels for one chart. The constructor takes the margins for title and labels
// off the frame, and the other methods work from the remaining plot area, which is why bars, lines
// and grid agree on positions.
class Panel {
public:
    Panel(Canvas& canvas, Rect frame, int scale, double xFirst, double xLast, double yMax)
        : c_(canvas), s_(scale), xFirst_(xFirst), xLast_(xLast), yMax_(yMax)
    {
        // Room on the left for the y labels and below for the x labels.
        plot_ = {frame.x0 + Canvas::textWidth("100.0", scale) + 4 * scale, frame.y0 + Canvas::textHeight(scale) + 6 * scale,
                 frame.x1 - 4 * scale, frame.y1 - Canvas::textHeight(scale) - 6 * scale};
    }

    const Rect& area() const { return plot_; }

    int x(double v) const
    {
        // With one frame first and last are equal; a span of 1 avoids a division by zero and puts
        // the point at the left edge.
        const double span = xLast_ > xFirst_ ? xLast_ - xFirst_ : 1;
        return plot_.x0 + static_cast<int>(std::lround((v - xFirst_) / span * (plot_.width() - 1)));
    }
    int y(double v) const
    {
        // Pixel rows count downwards, so 0 lands on the bottom row and yMax_ on the top one.
        // Values outside the scale are held at its edges.
        return plot_.y1 - 1 - static_cast<int>(std::lround(std::clamp(v / yMax_, 0.0, 1.0) * (plot_.height() - 1)));
    }

    // yLabel names the grid line at v; the default gives v itself.
    void axes(const std::string& title, bool integerX, double yStep = 0, const std::function<std::string(double)>& yLabel = format)
    {
        c_.text(title, plot_.x0, plot_.y0 - Canvas::textHeight(s_) - 4 * s_, s_, ink);
        if (yStep <= 0) yStep = niceStep(yMax_, 5);
        // The small allowance keeps the top grid line when repeated adding of the step lands a
        // hair above yMax_.
        for (double v = 0; v <= yMax_ + 1e-9; v += yStep) {
            c_.fill(plot_.x0, y(v), plot_.x1, y(v) + 1, grid);
            const std::string label = yLabel(v);
            c_.text(label, plot_.x0 - Canvas::textWidth(label, s_) - 3 * s_, y(v) - Canvas::textHeight(s_) / 2, s_, ink);
        }
        // Allows roughly one label per 40 scaled pixels. Frame numbers get a step of at least 1,
        // so no label falls between two frames.
        const double xStep = std::max(integerX ? 1.0 : 0.0, niceStep(xLast_ - xFirst_, std::max(2, plot_.width() / (40 * s_))));
        // Starts at the first multiple of the step inside the range: with frames from 7 and a step
        // of 5, the first label is 10.
        for (double v = std::ceil(xFirst_ / xStep) * xStep; v <= xLast_ + 1e-9; v += xStep) {
            c_.fill(x(v), plot_.y1, x(v) + 1, plot_.y1 + 2 * s_, axis);
            const std::string label = format(v);
            c_.text(label, x(v) - Canvas::textWidth(label, s_) / 2, plot_.y1 + 3 * s_, s_, ink);
        }
        c_.fill(plot_.x0, plot_.y0, plot_.x0 + 1, plot_.y1, axis);
        c_.fill(plot_.x0, plot_.y1 - 1, plot_.x1, plot_.y1, axis);
    }

    // Wider lines go first so that a line drawn over them still lets them show.
    void series(const std::vector<FrameStats>& frames, const Series& s, int legendSlot, int widen = 0)
    {
        const int thickness = std::max(1, s_) + widen;
        bool joined = false; // a point before this one to draw the line from
        int lastX = 0, lastY = 0;
        for (const FrameStats& f : frames) {
            const std::optional<double> v = s.value(f);
            // A missing value ends the current run, so no line is drawn across the gap.
            if (!v) {
                joined = false;
                continue;
            }
            const int px = x(f.frame), py = y(*v);
            if (joined) c_.line(lastX, lastY, px, py, s.colour, thickness);
            // Up to 60 frames each point gets a square. Beyond that just the first point of a run
            // does, which still shows a lone value that has no neighbour to be joined to.
            if (frames.size() <= 60 || !joined) c_.fill(px - thickness, py - thickness, px + thickness + 1, py + thickness + 1, s.colour);
            joined = true;
            lastX = px, lastY = py;
        }
        // Legends stack downwards from the panel's top-right corner.
        const int lx = plot_.x1 - Canvas::textWidth(s.label, s_) - 4 * s_;
        const int ly = plot_.y0 + 3 * s_ + legendSlot * (Canvas::textHeight(s_) + 3 * s_);
        // A white patch behind the label keeps it readable over the lines already drawn.
        c_.fill(lx - 2 * s_, ly - s_, plot_.x1 - 2 * s_, ly + Canvas::textHeight(s_) + s_, white);
        c_.text(s.label, lx, ly, s_, s.colour);
    }

    void marker(double v)
    {
        for (int py = plot_.y0; py < plot_.y1; py += 4 * s_) c_.fill(x(v), py, x(v) + 1, py + 2 * s_, axis);
    }

private:
    Canvas& c_;
    int s_;
    double xFirst_, xLast_, yMax_;
    Rect plot_;
};

// Draws the histogram in the upper part of the frame and two lines of figures beneath it. The bars
// use logarithmic heights, and the bins at both ends have their own colours.
void histogramPanel(Canvas& c, Rect frame, int s, const Histogram& h, int shown, const FrameStats& stats)
{
    // Logarithmic counts: a mask's spikes at 0 and 255 would flatten everything else.
    std::uint64_t most = 1;
    // Starting from 1 gives an empty histogram a scale of one decade instead of a height of zero
    // to divide by.
    for (const std::uint64_t n : h) most = std::max(most, n);
    const double top = std::ceil(std::log10(static_cast<double>(most) + 1));
    // The 256 bins span the clip's scale, 0 to its maximum.
    const double maximum = stats.maximum;
    // The panel stops two text lines above the bottom of the frame, where the figures go.
    Panel p(c, {frame.x0, frame.y0, frame.x1, frame.y1 - 2 * (Canvas::textHeight(s) + 3 * s)}, s, 0, maximum, top);
    // Heights are powers of ten, so a step of 1 draws one grid line per decade and the label
    // function looks up its name; the clamp keeps the index inside the table.
    p.axes("histogram of frame " + std::to_string(shown) + " (samples, log)", false, 1, [](double k) {
        static const char* const names[] = {"1", "10", "100", "1k", "10k", "100k", "1M", "10M", "100M"};
        return std::string(names[std::clamp(static_cast<int>(k), 0, 8)]);
    });
    // A bin is at least a few pixels wide so that the lone spikes of a mask show.
    const int least = 3 * s;
    for (int v = 0; v < 256; ++v) {
        if (h[v] == 0) continue;
        const Rgb colour = v == 0 ? blue : v == 255 ? red : bars;
        // Bins are spread over the clip's own scale: with a maximum of 1023, bin 128 starts at 128
        // * 1023 / 255, about 513.5. The start is pulled left near the right edge so that the bar
        // of bin 255 keeps its least width inside the plot.
        const int x0 = std::min(p.x(v * maximum / 255), p.area().x1 - least);
        // One is added to the count so that a bin with a single sample has a height, log10(2) or
        // about 0.3, instead of zero.
        c.fill(x0, p.y(std::log10(static_cast<double>(h[v]) + 1)), std::max(p.x((v + 1) * maximum / 255), x0 + least),
               p.area().y1 - 1, colour);
    }
    char line[160];
    std::snprintf(line, sizeof line, "at 0: %.2f %%  1-%d: %.2f %%  at %d: %.2f %%", stats.atZero, stats.maximum - 1,
                  stats.between, stats.maximum, stats.atFull);
    const int ty = frame.y1 - 2 * (Canvas::textHeight(s) + 3 * s);
    c.text(line, p.area().x0, ty, s, ink);
    std::snprintf(line, sizeof line, "mean %.2f  median %d  5-95 %%: %d-%d", stats.mean, stats.percentiles[3], stats.percentiles[1],
                  stats.percentiles[5]);
    c.text(line, p.area().x0, ty + Canvas::textHeight(s) + 3 * s, s, ink);
}

} // namespace

Canvas drawStatsPlot(const std::vector<FrameStats>& frames, const Histogram& histogram, int shown, const std::string& title,
                     int width, int height)
{
    Canvas c(width, height, white);
    // Text and strokes grow in whole steps with the smaller side: 1280 by 720 gives min(2, 2), so
    // 2. The clamp keeps small pictures at 1.
    const int s = std::clamp(std::min(width / 480, height / 300), 1, 3);
    const int gap = 4 * s;
    const int titleHeight = Canvas::textHeight(s) + 2 * gap;
    c.text(title, gap, gap, s, ink);

    // front() and back() need a list that is not empty, and the x range is right only if the
    // frames are in order.
    const double first = frames.front().frame, last = frames.back().frame;
    const int split = width * 3 / 5;
    const int middle = titleHeight + (height - titleHeight) / 2;
    const FrameStats* shownStats = &frames.front();
    for (const FrameStats& f : frames)
        if (f.frame == shown) shownStats = &f;

    Panel shares(c, {0, titleHeight, split, middle}, s, first, last, 100);
    shares.axes("share of samples (%)", true);
    shares.marker(shown);
    // Drawn first and wider, so it still shows on both sides of the red line where the two shares
    // coincide.
    shares.series(frames, {"non-zero", blue, [](const FrameStats& f) { return std::optional(100 - f.atZero); }}, 0, 2 * s);
    const int maximum = frames.front().maximum;
    // A named string, because the series keeps just a pointer to its characters; it has to live
    // until the call below returns.
    const std::string full = "at " + std::to_string(maximum);
    shares.series(frames, {full.c_str(), red, [](const FrameStats& f) { return std::optional(f.atFull); }}, 1);

    // At least 1, so a clip that is black throughout still gets a usable scale.
    double top = 1;
    for (const FrameStats& f : frames) top = std::max({top, f.mean, f.meanAbsDifference.value_or(0)});
    // Adds a tenth of headroom and rounds up to a whole step, but not past the clip's maximum. A
    // top of 42 gives a step of 10, and 46.2 is rounded up to 50.
    top = std::min<double>(maximum, std::ceil(top * 1.1 / niceStep(top, 5)) * niceStep(top, 5));
    Panel levels(c, {0, middle, split, height}, s, first, last, top);
    levels.axes("mean and mean |difference with the frame before|", true);
    levels.marker(shown);
    levels.series(frames, {"mean", green, [](const FrameStats& f) { return std::optional(f.mean); }}, 0);
    // The optional is passed on as it is, so a frame without a difference leaves a gap instead of
    // a false zero.
    levels.series(frames, {"difference", orange, [](const FrameStats& f) { return f.meanAbsDifference; }}, 1);

    histogramPanel(c, {split, titleHeight, width, height}, s, histogram, shown, *shownStats);
    return c;
}

} // namespace om::cli
