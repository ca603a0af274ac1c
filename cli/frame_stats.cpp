#include "cli/frame_stats.h"

#include <algorithm>
#include <cstdlib>

namespace om::cli {

Histogram histogramOf(const VideoFrame& f, int plane)
{
    Histogram h{};
    const int width = f.GetRowSize(plane), height = f.GetHeight(plane), pitch = f.GetPitch(plane);
    const BYTE* row = f.GetReadPtr(plane);
    for (int y = 0; y < height; ++y, row += pitch)
        for (int x = 0; x < width; ++x) ++h[row[x]];
    return h;
}

FrameStats summarise(const Histogram& h)
{
    FrameStats s;
    std::uint64_t sum = 0;
    for (int v = 0; v < 256; ++v) {
        s.samples += h[v];
        sum += h[v] * static_cast<std::uint64_t>(v);
    }
    if (s.samples == 0) return s;
    const double n = static_cast<double>(s.samples);
    s.atZero = 100.0 * static_cast<double>(h[0]) / n;
    s.atFull = 100.0 * static_cast<double>(h[255]) / n;
    s.between = 100.0 * static_cast<double>(s.samples - h[0] - h[255]) / n;
    s.mean = static_cast<double>(sum) / n;
    for (std::size_t i = 0; i < percentileLevels.size(); ++i) {
        // The rank of the percentile among the sorted samples, at least the first:
        // ceil(p * n / 100) in integers, so that no rounding moves a boundary.
        const std::uint64_t rank = std::max<std::uint64_t>(1, (percentileLevels[i] * s.samples + 99) / 100);
        std::uint64_t seen = 0;
        int v = 0;
        while ((seen += h[v]) < rank) ++v;
        s.percentiles[i] = v;
    }
    return s;
}

double meanAbsDifference(const VideoFrame& a, const VideoFrame& b, int plane)
{
    const int width = a.GetRowSize(plane), height = a.GetHeight(plane);
    const BYTE* ra = a.GetReadPtr(plane);
    const BYTE* rb = b.GetReadPtr(plane);
    std::uint64_t sum = 0;
    for (int y = 0; y < height; ++y, ra += a.GetPitch(plane), rb += b.GetPitch(plane))
        for (int x = 0; x < width; ++x) sum += static_cast<std::uint64_t>(std::abs(ra[x] - rb[x]));
    const double n = static_cast<double>(width) * height;
    return n > 0 ? static_cast<double>(sum) / n : 0.0;
}

} // namespace om::cli
