// om_edge: the kernel each set of processor features picks for every detector, and
// the sobel kernel against the peer library's 3 x 3 Sobel derivative with repeated
// borders, one thread.

#include <string>

#include "bench/bench_support.h"
#include "filters/edge/edge.h"

#if defined(OMBREL_HAVE_OPENCV)
#include <opencv2/imgproc.hpp>
#endif

namespace om::bench {
namespace {

// The kernel the filter picks for a whole plane, timed on one plane.
void registerKernel(const std::string& name, const char* mode, const CpuVariant& cpu)
{
    registerAtSizes(name, planeSizes, [mode, cpu](benchmark::State& state, PlaneSize size) {
        server::Environment env;
        const PClip clip = clipOf(makeFrame(env, {"", size.width, size.height}, Content::Smooth), size);
        const Edge filter = buildFilter<Edge>(env, {AVSValue(clip)}, {{"mode", AVSValue(mode)}}, cpu);
        PlaneBuffer dst(size.width, size.height);
        const PlaneBuffer src(size.width, size.height, Content::Smooth, 2);
        state.SetLabel(std::string("up to ") + nameOf(cpu::limit(filter.instructionSetCap())));
        const EdgeKernel k = filter.planeKernels()[0];
        for (auto _ : state) {
            k(dst.data(), dst.pitch(), src.data(), src.pitch(), filter.matrix(), 10, 10, size.width, size.height);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}

struct Mode {
    const char* label;
    const char* text;
};
constexpr Mode modes[] = {
    {"sobel", "sobel"},
    {"roberts", "roberts"},
    {"laplace", "laplace"},
    {"custom16", "1 2 1 0 0 0 -1 -2 -1"},            // normalize 16, 16-bit lanes
    {"custom32", "1000 0 -1000 2000 0 -2000 1000 0 -1000 64"}, // 32-bit lanes
    {"custom100", "1 1 1 1 1 1 1 1 1 100"},          // plain only
};

// The portable plain custom kernel, which the filter no longer picks where a vector
// implementation of it runs.
void registerPortableCustom(const std::string& name, const char* mode)
{
    registerAtSizes(name, planeSizes, [mode](benchmark::State& state, PlaneSize size) {
        server::Environment env;
        const PClip clip = clipOf(makeFrame(env, {"", size.width, size.height}, Content::Smooth), size);
        const Edge filter = buildFilter<Edge>(env, {AVSValue(clip)}, {{"mode", AVSValue(mode)}}, cpuPlain);
        PlaneBuffer dst(size.width, size.height);
        const PlaneBuffer src(size.width, size.height, Content::Smooth, 2);
        for (auto _ : state) {
            customPlain(dst.data(), dst.pitch(), src.data(), src.pitch(), filter.matrix(), 10, 10, size.width,
                        size.height);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}

#if defined(OMBREL_HAVE_OPENCV)
// dx = 1, dy = 0, aperture 3: the derivative the sobel detector's magnitude resembles;
// 16-bit signed output as usual, and saturated bytes as the smaller write.
void registerPeer(const std::string& name, int depth)
{
    registerAtSizes(name, planeSizes, [depth](benchmark::State& state, PlaneSize size) {
        PlaneBuffer src(size.width, size.height, Content::Smooth, 2);
        const cv::Mat in = matOf(src);
        cv::Mat out(size.height, size.width, depth);
        for (auto _ : state) {
            cv::Sobel(in, out, depth, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}
#endif

const bool registered = [] {
    for (const CpuVariant& cpu : {cpuPlain, cpuMmx})
        for (const Mode& m : modes) registerKernel(std::string("edge/") + m.label + "/" + cpu.name, m.text, cpu);
    registerPortableCustom("edge/custom100/plain/portable", "1 1 1 1 1 1 1 1 1 100");
    registerFilterFrames<Edge>("edge", {}, {Content::Smooth}, {cpuPlain, cpuMmx});
#if defined(OMBREL_HAVE_OPENCV)
    registerPeer("edge/opencv-sobel-16s", CV_16S);
    registerPeer("edge/opencv-sobel-8u", CV_8U);
#endif
    return true;
}();

const bool compared = [] {
    // At least twice the peer's speed: a time ratio of at most 0.5.
    compare({"om_edge sobel, mmx vs Sobel 16S", "edge/sobel/mmx", "edge/opencv-sobel-16s", "copy/plane", 0.5});
    compare({"om_edge sobel, mmx vs Sobel 8U", "edge/sobel/mmx", "edge/opencv-sobel-8u", "copy/plane", 0.5});
    compare({"om_edge sobel, plain", "edge/sobel/plain", "edge/opencv-sobel-16s"});
    for (const Mode& m : modes) {
        if (std::string(m.label) == "sobel") continue;
        for (const char* cpu : {"mmx", "plain"})
            compare({std::string("om_edge ") + m.label + ", " + cpu, std::string("edge/") + m.label + "/" + cpu,
                     ""});
    }
    // Sums needing 32 bits with a divisor that is no power of two: only the plain variant
    // exists; its vector implementation against the 16-bit optimised path (target: at
    // most twice its time), and the portable implementation it replaces.
    compare({"om_edge custom100 (plain) vs custom16 (mmx)", "edge/custom100/plain", "edge/custom16/mmx", "copy/plane",
             2.0});
    compare({"om_edge custom100, plain, portable implementation", "edge/custom100/plain/portable",
             "edge/custom16/mmx"});
    compare({"om_edge frame, mmx", "edge/filter/mmx", "", "copy/frame"});
    compare({"om_edge frame, plain", "edge/filter/plain", "", "copy/frame"});
    return true;
}();

} // namespace
} // namespace om::bench
