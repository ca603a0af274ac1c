/*
 * Counts how often each sample value occurs in one plane of a frame and turns the counts into
 * summary figures or a 256-bin histogram. Data runs from the frame through samplesOf, which finds
 * the plane and its depth, to levelsOf, and from those counts to summarise or binsOf, so one pass
 * over the samples can serve both. The difference between two frames takes its own path, sample by
 * sample.
 */
#include "cli/frame_stats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "frameserver/env/frame_planes.h"
#include "frameserver/env/frame_pool.h"
#include "host/video_info.h"

namespace om::cli {

namespace {

struct PlaneSamples {
    server::Plane plane;
    int width;
    int bits;

    // x counts samples, not bytes, so above 8 bits the offset is 2 * x; memcpy reads the pair
    // without asking for an aligned row.
    int at(int x, int y) const
    {
        const BYTE* row = plane.data + static_cast<std::ptrdiff_t>(y) * plane.pitch;
        if (bits == 8) return row[x];
        std::uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        return v;
    }
};

PlaneSamples samplesOf(const VideoFrame& f, int plane)
{
    VideoInfo vi;
    vi.pixel_type = server::FramePool::pixelTypeOf(f);
    // Whatever is neither PLANAR_U nor PLANAR_V counts as the first plane.
    const int k = plane == PLANAR_U ? 1 : plane == PLANAR_V ? 2 : 0;
    if (k >= server::planeCountOf(f))
        throw std::runtime_error(std::string("the clip is greyscale: it has no ") + (k == 1 ? "U" : "V") +
                                 " plane to measure (--plane Y measures its only one)");
    const server::Plane p = server::readablePlane(f, k);
    const int bits = vi.BitsPerComponent();
    // rowBytes is in bytes, so a 1280-byte row holds 640 samples at 10 bits.
    return {p, p.rowBytes / (bits > 8 ? 2 : 1), bits};
}

} // namespace

Levels levelsOf(const VideoFrame& f, int plane)
{
    const PlaneSamples s = samplesOf(f, plane);
    Levels l;
    l.maximum = (1 << s.bits) - 1;
    // One counter per possible value: at 10 bits the maximum is 1023 and there are 1024 counters.
    l.counts.assign(static_cast<std::size_t>(l.maximum) + 1, 0);
    std::uint64_t* counts = l.counts.data();
    for (int y = 0; y < s.plane.height; ++y) {
        const BYTE* row = s.plane.data + static_cast<std::ptrdiff_t>(y) * s.plane.pitch;
        if (s.bits == 8) {
            for (int x = 0; x < s.width; ++x) ++counts[row[x]];
            continue;
        }
        // Samples above the depth (which a filter should never leave) count as the maximum.
        for (int x = 0; x < s.width; ++x) {
            std::uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            ++counts[std::min<int>(v, l.maximum)];
        }
    }
    return l;
}

Histogram binsOf(const Levels& l)
{
    Histogram h{};
    const std::int64_t m = l.maximum;
    // The clamp keeps bins 0 and 255 for the exact ends. At 10 bits 512 goes to bin 128, while 1
    // would round to 0 and 1022 to 255; they are held at 1 and 254.
    for (std::int64_t v = 0; v <= m; ++v) {
        // 1 .. m-1 onto 1 .. 254, rounded: at 8 bits v itself.
        const std::int64_t bin = v == 0 ? 0 : v == m ? 255 : std::clamp<std::int64_t>((v * 255 + m / 2) / m, 1, 254);
        h[static_cast<std::size_t>(bin)] += l.counts[static_cast<std::size_t>(v)];
    }
    return h;
}

Histogram histogramOf(const VideoFrame& f, int plane)
{
    return binsOf(levelsOf(f, plane));
}

FrameStats summarise(const Levels& l)
{
    FrameStats s;
    s.maximum = l.maximum;
    std::uint64_t sum = 0;
    for (std::size_t v = 0; v < l.counts.size(); ++v) {
        s.samples += l.counts[v];
        sum += l.counts[v] * static_cast<std::uint64_t>(v);
    }
    // An empty plane keeps its zero figures, since the shares and the mean divide by n.
    if (s.samples == 0) return s;
    const double n = static_cast<double>(s.samples);
    const std::uint64_t zero = l.counts.front(), full = l.counts.back();
    s.atZero = 100.0 * static_cast<double>(zero) / n;
    s.atFull = 100.0 * static_cast<double>(full) / n;
    s.between = 100.0 * static_cast<double>(s.samples - zero - full) / n;
    s.mean = static_cast<double>(sum) / n;
    for (std::size_t i = 0; i < percentileLevels.size(); ++i) {
        // The rank of the percentile among the sorted samples, at least the first:
        // ceil(p * n / 100) in integers, so that no rounding moves a boundary.
        const std::uint64_t rank = std::max<std::uint64_t>(1, (percentileLevels[i] * s.samples + 99) / 100);
        // With 10 samples, 25 % gives (250 + 99) / 100 = 3, the third smallest. The rank never
        // exceeds the number of samples, so the walk stops inside counts.
        std::uint64_t seen = 0;
        std::size_t v = 0;
        while ((seen += l.counts[v]) < rank) ++v;
        s.percentiles[i] = static_cast<int>(v);
    }
    return s;
}

FrameStats summarise(const Histogram& h)
{
    return summarise(Levels{255, std::vector<std::uint64_t>(h.begin(), h.end())});
}

double meanAbsDifference(const VideoFrame& a, const VideoFrame& b, int plane)
{
    const PlaneSamples sa = samplesOf(a, plane), sb = samplesOf(b, plane);
    // The common area keeps every read inside both planes.
    const int width = std::min(sa.width, sb.width), height = std::min(sa.plane.height, sb.plane.height);
    std::uint64_t sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) sum += static_cast<std::uint64_t>(std::abs(sa.at(x, y) - sb.at(x, y)));
    const double n = static_cast<double>(width) * height;
    return n > 0 ? static_cast<double>(sum) / n : 0.0;
}

} // namespace om::cli
