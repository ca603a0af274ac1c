// om_convolution and om_hysteresis: the kernels against the peer library's separable
// filter and 8-connected component labelling, one thread.

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "filters/edge/convolution.h"
#include "filters/edge/hysteresis.h"
#include "kernels/edge/convolution.h"

#if defined(OMBREL_HAVE_OPENCV)
#include <opencv2/imgproc.hpp>
#endif

namespace om::bench {
namespace {

// ---------------------------------------------------------------- convolution

const std::int32_t binomial[3] = {1, 2, 1};

const kernels::convolution::RowOperations& widestRows()
{
    // The integer benchmarks call this inside their timed loop, so the lookup counts in their
    // time; registerFloat resolves its table once beforehand.
    return *kernels::implementationFor(kernels::convolution::rowsTable, SampleType::U8, InstructionSet::Avx2);
}

const int convolutionKernel =
    registerAtSizes("convolution/kernel/121", planeSizes, [](benchmark::State& state, PlaneSize size) {
        // Both planes are allocated and filled before the loop, so only the convolution is timed.
        PlaneBuffer src(size.width, size.height, Content::Smooth);
        PlaneBuffer dst(size.width, size.height);
        for (auto _ : state) {
            // The same list runs across and down, which amounts to a 3x3 kernel with weights 1 2
            // 1, 2 4 2, 1 2 1 and a sum of 16.
            convolutionIntWith(widestRows(), dst.data(), dst.pitch(), src.data(), src.pitch(), binomial, binomial, 3, 3,
                                 size.width, size.height);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });

const int convolutionBox =
    registerAtSizes("convolution/kernel/box", planeSizes, [](benchmark::State& state, PlaneSize size) {
        PlaneBuffer src(size.width, size.height, Content::Smooth);
        PlaneBuffer dst(size.width, size.height);
        // Equal weights make a 3x3 sum of 9, which is not a power of two, unlike the 16 of the
        // binomial.
        const std::int32_t box[3] = {1, 1, 1};
        for (auto _ : state) {
            convolutionIntWith(widestRows(), dst.data(), dst.pitch(), src.data(), src.pitch(), box, box, 3, 3, size.width,
                                 size.height);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });

// How a floating-point list is summed: as the filter plans it, in float lanes (the
// integer sums turned off), or in double precision (every faster route turned off: what
// every list took before them).
enum class FloatSums { Planned, FloatLanes, Double };

// The list is taken by value and copied into the lambda, since the benchmark runs after the
// caller's temporary is gone.
void registerFloat(const std::string& name, std::vector<float> c, FloatSums sums)
{
    registerAtSizes(name, planeSizes, [c, sums](benchmark::State& state, PlaneSize size) {
        PlaneBuffer src(size.width, size.height, Content::Smooth);
        PlaneBuffer dst(size.width, size.height);
        const auto n = static_cast<std::int32_t>(c.size());
        // Planned once outside the loop, so the cost of choosing a summing route is not in the
        // result.
        FloatConvolutionPlan plan = floatConvolutionPlan(c.data(), c.data(), n, n);
        // The two switches build on each other: FloatLanes clears integerSums only, while Double
        // clears that here and exact.usable on the next line. Planned leaves the plan as it came.
        if (sums != FloatSums::Planned) plan.integerSums = false;
        if (sums == FloatSums::Double) plan.exact.usable = false;
        const kernels::convolution::RowOperations& ops = *kernels::implementationFor(kernels::convolution::rowsTable, SampleType::U8,
                                                                                     InstructionSet::Avx2);
        for (auto _ : state) {
            convolutionFloatWith(ops, dst.data(), dst.pitch(), src.data(), src.pitch(), c.data(), c.data(), n, n,
                                 size.width, size.height, plan);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}

// 1 2 1 and the quarters are exact in binary floating point; 0.1 and 0.8 are not, so the tenths
// list exercises the plan for inexact coefficients. The suffixed names do not collide with the
// plain one, because the summary looks up the full name plus the size.
const bool convolutionFloat = [] {
    registerFloat("convolution/kernel/121-float", {1, 2, 1}, FloatSums::Planned);
    registerFloat("convolution/kernel/quarter-float", {0.25f, 0.5f, 0.25f}, FloatSums::Planned);
    registerFloat("convolution/kernel/121-float/float-lanes", {1, 2, 1}, FloatSums::FloatLanes);
    registerFloat("convolution/kernel/121-float/double-sums", {1, 2, 1}, FloatSums::Double);
    registerFloat("convolution/kernel/tenths-float", {0.1f, 0.8f, 0.1f}, FloatSums::Planned);
    return true;
}();

#if defined(OMBREL_HAVE_OPENCV)
// The same binomial, normalised, with the edge samples repeated.
const int convolutionPeer =
    registerAtSizes("convolution/opencv/121", planeSizes, [](benchmark::State& state, PlaneSize size) {
        PlaneBuffer src(size.width, size.height, Content::Smooth);
        PlaneBuffer dst(size.width, size.height);
        const cv::Mat in = matOf(src);
        // A view of dst with the size and type the filter produces, so OpenCV writes into this
        // plane instead of allocating a new one.
        cv::Mat out = matOf(dst);
        // One list serves as both the row and the column kernel. Each sums to 1, so the result
        // matches the 1 2 1 weights divided by 16.
        const cv::Mat k = (cv::Mat_<float>(3, 1) << 0.25f, 0.5f, 0.25f);
        for (auto _ : state) {
            cv::sepFilter2D(in, out, CV_8U, k, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
#endif

// The fields are positional, so a row with a peer target must spell out "copy/plane" first. A
// target of 1.0 asks for a time no longer than the peer's. In a build without OpenCV the peer has
// no result and its cells read n/a.
const bool convolutionRows = [] {
    compare({"om_convolution 1 2 1 kernel", "convolution/kernel/121", "convolution/opencv/121", "copy/plane", 1.0});
    // Measured against the 1 2 1 peer, the one convolution peer registered here: the kernel size
    // is equal, the weights are not. Hence no target.
    compare({"om_convolution box kernel", "convolution/kernel/box", "convolution/opencv/121"});
    compare({"om_convolution 1 2 1. (float) kernel", "convolution/kernel/121-float", "convolution/opencv/121",
             "copy/plane", 1.0});
    compare({"om_convolution 0.25 0.5 0.25 (float) kernel", "convolution/kernel/quarter-float",
             "convolution/opencv/121", "copy/plane", 1.0});
    compare({"om_convolution 1 2 1. (float), float lanes", "convolution/kernel/121-float/float-lanes",
             "convolution/opencv/121"});
    compare({"om_convolution 1 2 1. (float), double-precision sums", "convolution/kernel/121-float/double-sums",
             "convolution/opencv/121"});
    compare({"om_convolution 0.1 0.8 0.1 (float: not exact in floats)", "convolution/kernel/tenths-float",
             "convolution/opencv/121"});
    return true;
}();

// ---------------------------------------------------------------- hysteresis

constexpr PlaneSize hysteresisSizes[] = {
    {"720x576", 720, 576},
    {"1920x1080", 1920, 1080},
    {"3840x2160", 3840, 2160},
};

// A picture of overlapping discs and bars of random grey levels with a little noise,
// and its gradient magnitude thresholded twice: thin closed contours in the
// permissive mask, their stronger parts in the strict one, and noise specks.
struct EdgeMasks {
    // Every strict sample is also permissive, since a magnitude above 60 is above 20 as well.
    PlaneBuffer strict, permissive;

    explicit EdgeMasks(PlaneSize size) : strict(size.width, size.height), permissive(size.width, size.height)
    {
        const int w = size.width, h = size.height;
        // Kept as int because the noise can leave the byte range: grey 0 can become -6 and 255 can
        // become 261.
        std::vector<int> picture(static_cast<std::size_t>(w) * h, 128);
        // The fixed seed gives the kernel and the peer identical masks at each size.
        std::mt19937 random(7);
        // Keeps the density of shapes about equal over the sizes: 103 shapes at 720x576, 518 at
        // 1920x1080.
        const int shapes = w * h / 4000;
        for (int s = 0; s < shapes; ++s) {
            const int cx = static_cast<int>(random() % w), cy = static_cast<int>(random() % h);
            const int r = 4 + static_cast<int>(random() % 40), grey = static_cast<int>(random() % 256);
            const bool disc = random() % 2 == 0;
            // The bounds are clipped to the picture, so a shape may hang over an edge. Later
            // shapes paint over earlier ones, and a shape that is not a disc fills the whole
            // square of side 2r.
            for (int y = std::max(cy - r, 0); y < std::min(cy + r, h); ++y)
                for (int x = std::max(cx - r, 0); x < std::min(cx + r, w); ++x)
                    if (!disc || (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                        picture[static_cast<std::size_t>(y) * w + x] = grey;
        }
        // Added after the shapes, so flat areas carry it too. Two samples then differ by up to 12,
        // giving a magnitude of up to 24 where there is no edge: enough for a permissive speck,
        // not for a strict one.
        for (int& v : picture) v += static_cast<int>(random() % 13) - 6;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto at = [&](int px, int py) {
                    // Coordinates are clamped, so a sample on the border is differenced against
                    // itself: at x = 0 the horizontal term is at(1, y) - at(0, y).
                    return picture[static_cast<std::size_t>(std::clamp(py, 0, h - 1)) * w + std::clamp(px, 0, w - 1)];
                };
                // For a straight vertical edge with a grey step of 34, noise moves the horizontal
                // term between 22 and 46 and the vertical one between 0 and 12. The total of 22 to
                // 58 is always permissive and never strict.
                const int magnitude = std::abs(at(x + 1, y) - at(x - 1, y)) + std::abs(at(x, y + 1) - at(x, y - 1));
                permissive.data()[static_cast<std::ptrdiff_t>(y) * permissive.pitch() + x] = magnitude > 20 ? 255 : 0;
                strict.data()[static_cast<std::ptrdiff_t>(y) * strict.pitch() + x] = magnitude > 60 ? 255 : 0;
            }
    }
};

const int hysteresisKernelBench =
    registerAtSizes("hysteresis/kernel", hysteresisSizes, [](benchmark::State& state, PlaneSize size) {
        EdgeMasks masks(size);
        PlaneBuffer dst(size.width, size.height);
        // Working memory for the kernel, one byte per sample without row padding, allocated once
        // so that the loop does not time it.
        std::vector<std::uint8_t> map(static_cast<std::size_t>(size.samples()));
        for (auto _ : state) {
            hysteresisKernel(dst.data(), dst.pitch(), masks.strict.data(), masks.strict.pitch(),
                             masks.permissive.data(), masks.permissive.pitch(), map.data(), size.width, size.height);
            benchmark::ClobberMemory();
        }
        // Counted after the loop from the last iteration's output, so it costs no measured time.
        // The label shows how much of the permissive mask survived, in whole percent rounded down.
        std::int64_t permissive = 0, kept = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                permissive += masks.permissive.data()[static_cast<std::ptrdiff_t>(y) * masks.permissive.pitch() + x] != 0;
                kept += dst.data()[static_cast<std::ptrdiff_t>(y) * dst.pitch() + x] != 0;
            }
        state.SetLabel("permissive " + std::to_string(permissive * 100 / size.samples()) + "%, kept " +
                       std::to_string(kept * 100 / size.samples()) + "%");
        setSampleRate(state, size.samples());
    });

#if defined(OMBREL_HAVE_OPENCV)
const int hysteresisPeer =
    registerAtSizes("hysteresis/opencv-components", hysteresisSizes, [](benchmark::State& state, PlaneSize size) {
        EdgeMasks masks(size);
        const cv::Mat permissive = matOf(masks.permissive);
        // Already has the size and type that connectedComponents produces, so its buffer is reused
        // in each iteration.
        cv::Mat labels(size.height, size.width, CV_32S);
        for (auto _ : state) {
            // Labels the 8-connected components of the permissive mask only; the strict mask plays
            // no part, so choosing which components to keep is not in the peer's time.
            benchmark::DoNotOptimize(cv::connectedComponents(permissive, labels, 8, CV_32S));
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
#endif

const bool hysteresisRows = [] {
    // The target asks for at most half the peer's time: a ratio of 0.45 meets it, 0.55 misses. The
    // 3840x2160 results stay out of the table, because its sizes come from planeSizes and
    // frameSizes.
    compare({"om_hysteresis kernel, edge masks", "hysteresis/kernel", "hysteresis/opencv-components", "copy/plane",
             0.5});
    return true;
}();

} // namespace
} // namespace om::bench
