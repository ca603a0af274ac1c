// om_lut and om_lutxy: the plain kernels against the peer's table lookup, the
// filters' plane loops, and what building the tables costs.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "expression/token.h"
#include "filters/lut/lut.h"
#include "filters/lut/lutxy.h"
#include "kernels/lut/lut_simd.h"

namespace om::bench {
namespace {

// A table that moves every value, so that no lookup is an identity.
std::array<std::uint8_t, 256> curve()
{
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = toByte(255.0 * (i / 255.0) * (i / 255.0) + 3);
    return t;
}

// The kernel the filters pick (the fastest implementation of the plain kernel the
// processor runs) and the portable implementation it replaces.
void registerLutKernel(const std::string& name, LutKernel k)
{
    registerAtSizes(name, planeSizes, [k](benchmark::State& state, PlaneSize size) {
        PlaneBuffer plane(size.width, size.height);
        const auto table = curve();
        for (auto _ : state) {
            k(plane.data(), plane.pitch(), size.width, size.height, table.data());
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}

void registerLutxyKernel(const std::string& name, LutxyKernel k)
{
    registerAtSizes(name, planeSizes, [k](benchmark::State& state, PlaneSize size) {
        PlaneBuffer dst(size.width, size.height);
        const PlaneBuffer src(size.width, size.height, Content::Random, 2);
        std::vector<std::uint8_t> table(65536);
        for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(((i >> 8) + (i & 255) + 1) / 2);
        for (auto _ : state) {
            k(dst.data(), dst.pitch(), src.data(), src.pitch(), size.width, size.height, table.data());
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}

const bool kernelsRegistered = [] {
    registerLutKernel("lut/kernel/plain", kernels::lutBest().lut);
    registerLutKernel("lut/kernel/plain/portable", &lutKernel);
    registerLutxyKernel("lutxy/kernel/plain", kernels::lutBest().lutxy);
    registerLutxyKernel("lutxy/kernel/plain/portable", &lutxyKernel);
    return true;
}();

const bool filtersRegistered = [] {
    registerFilterFrames<Lut>("lut", {{"expr", AVSValue("x x * 255 / 3 +")}}, {Content::Random});
    registerFilterFrames<Lutxy>("lutxy", {{"expr", AVSValue("x y + 2 /")}}, {Content::Random, Content::Random});
    return true;
}();

// Building a filter: 3 x 256 evaluations for om_lut, 3 x 65,536 for om_lutxy. Reported
// in milliseconds per build, with the evaluations per second.
template <class F>
void registerBuild(const char* name, const char* expr, std::int64_t evaluations)
{
    benchmark::RegisterBenchmark(name, [expr, evaluations](benchmark::State& state) {
        host::Environment env;
        const PlaneSize size{"", 64, 64};
        const PVideoFrame frame = makeFrame(env, size, Content::Random);
        std::vector<AVSValue> clips{AVSValue(clipOf(frame, size))};
        if (F::layout.usesClip(1)) clips.push_back(clips[0]);
        for (auto _ : state) {
            F filter = buildFilter<F>(env, clips, {{"expr", AVSValue(expr)}}, cpuPlain);
            benchmark::DoNotOptimize(filter);
        }
        state.counters["evaluations/s"] =
            benchmark::Counter(static_cast<double>(evaluations) * static_cast<double>(state.iterations()),
                               benchmark::Counter::kIsRate);
    })->Unit(benchmark::kMillisecond);
}

const bool buildsRegistered = [] {
    registerBuild<Lut>("lut/build", "x 128 - abs 64 > 255 x - x ?", 3 * 256);
    registerBuild<Lutxy>("lutxy/build", "x y - abs 16 > 255 x y + 2 / ?", 3 * 65536);
    return true;
}();

#if defined(OMBREL_HAVE_OPENCV)
const int lutPeer = registerAtSizes("lut/opencv", planeSizes, [](benchmark::State& state, PlaneSize size) {
    PlaneBuffer plane(size.width, size.height);
    cv::Mat m = matOf(plane);
    const auto table = curve();
    const cv::Mat lut(1, 256, CV_8UC1, const_cast<std::uint8_t*>(table.data()));
    for (auto _ : state) {
        cv::LUT(m, lut, m);
        benchmark::ClobberMemory();
    }
    setSampleRate(state, size.samples());
});

const int lutPeerFrames = registerAtSizes("lut/opencv-frame", frameSizes, [](benchmark::State& state, PlaneSize size) {
    host::Environment env;
    const PVideoFrame frame = makeFrame(env, size, Content::Random);
    cv::Mat planes[3] = {matOf(frame, 0), matOf(frame, 1), matOf(frame, 2)};
    const auto table = curve();
    const cv::Mat lut(1, 256, CV_8UC1, const_cast<std::uint8_t*>(table.data()));
    for (auto _ : state) {
        for (cv::Mat& m : planes) cv::LUT(m, lut, m);
        benchmark::ClobberMemory();
    }
    setSampleRate(state, frameSamples(size));
});
#endif

const bool compared = [] {
    compare({"om_lut kernel", "lut/kernel/plain", "lut/opencv", "copy/plane", 0.35});
    compare({"om_lut kernel, portable implementation", "lut/kernel/plain/portable", "lut/opencv"});
    compare({"om_lut frame", "lut/filter/plain", "lut/opencv-frame", "copy/frame", 0.35});
    // Against the portable implementation: at least 1.5 times its speed.
    compare({"om_lutxy kernel vs portable implementation", "lutxy/kernel/plain", "lutxy/kernel/plain/portable",
             "copy/plane", 1 / 1.5});
    compare({"om_lutxy frame", "lutxy/filter/plain", "", "copy/frame"});
    return true;
}();

} // namespace
} // namespace om::bench
