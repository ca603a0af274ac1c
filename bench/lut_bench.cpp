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
#include "kernels/lut/lut.h"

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

// Mapped in place again and again, (x + y + 1) / 2 soon leaves each sample next to its
// source, so the lookups stay on the table's diagonal (256 cache lines); the spread
// table keeps the pairs uniform over all 64 KiB, more than the L1 cache holds.
enum class PairTable { Average, Spread };

void registerLutxyKernel(const std::string& name, LutxyKernel k, PairTable kind)
{
    registerAtSizes(name, planeSizes, [k, kind](benchmark::State& state, PlaneSize size) {
        PlaneBuffer dst(size.width, size.height);
        const PlaneBuffer src(size.width, size.height, Content::Random, 2);
        std::vector<std::uint8_t> table(65536);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::size_t x = i >> 8, y = i & 255;
            table[i] = static_cast<std::uint8_t>(kind == PairTable::Average ? (x + y + 1) / 2 : x * 7 + y * 3 + 13);
        }
        for (auto _ : state) {
            k(dst.data(), dst.pitch(), src.data(), src.pitch(), size.width, size.height, table.data());
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}

#if OMBREL_X86_KERNELS
// A lower bound for any om_lut that looks each sample up with a load: per 8 samples
// the 8-byte load of the samples, 8 table loads (of fixed entries, so that nothing
// else is computed) and the 8-byte store, with no work between them.
void lutLoadsOnly(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
                  const std::uint8_t* table)
{
    for (std::int32_t y = 0; y < height; ++y, dst += pitch)
        for (std::int32_t x = 0; x + 8 <= width; x += 8) {
            std::uint64_t w, entry;
            asm volatile("mov (%[p]), %[w]\n\t"
                         "movzbl 1(%[t]), %k[e]\n\t"
                         "movzbl 2(%[t]), %k[e]\n\t"
                         "movzbl 3(%[t]), %k[e]\n\t"
                         "movzbl 4(%[t]), %k[e]\n\t"
                         "movzbl 5(%[t]), %k[e]\n\t"
                         "movzbl 6(%[t]), %k[e]\n\t"
                         "movzbl 7(%[t]), %k[e]\n\t"
                         "movzbl 8(%[t]), %k[e]\n\t"
                         "mov %[w], (%[p])"
                         : [w] "=&r"(w), [e] "=&r"(entry)
                         : [p] "r"(dst + x), [t] "r"(table)
                         : "memory");
        }
}
#endif

const bool kernelsRegistered = [] {
    registerLutKernel("lut/kernel/plain", kernels::pick(kernels::lutTable, SampleType::U8, InstructionSet::Avx2, 0, &kernels::LutImplementation::lut));
    registerLutKernel("lut/kernel/plain/portable", &lutKernel);
#if OMBREL_X86_KERNELS
    registerLutKernel("lut/bound/loads-only", &lutLoadsOnly);
#endif
    registerLutxyKernel("lutxy/kernel/plain", kernels::pick(kernels::lutTable, SampleType::U8, InstructionSet::Avx2, 0, &kernels::LutImplementation::lutxy), PairTable::Average);
    registerLutxyKernel("lutxy/kernel/plain/portable", &lutxyKernel, PairTable::Average);
    registerLutxyKernel("lutxy/kernel/spread", kernels::pick(kernels::lutTable, SampleType::U8, InstructionSet::Avx2, 0, &kernels::LutImplementation::lutxy), PairTable::Spread);
    registerLutxyKernel("lutxy/kernel/spread/portable", &lutxyKernel, PairTable::Spread);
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
        server::Environment env;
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
    server::Environment env;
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
    compare({"om_lut kernel vs portable implementation", "lut/kernel/plain", "lut/kernel/plain/portable"});
    compare({"om_lut: its loads and stores alone (a bound)", "lut/bound/loads-only", "lut/opencv", "copy/plane"});
    compare({"om_lut frame", "lut/filter/plain", "lut/opencv-frame", "copy/frame", 0.35});
    // Against the portable implementation: at least 1.5 times its speed.
    compare({"om_lutxy kernel vs portable implementation", "lutxy/kernel/plain", "lutxy/kernel/plain/portable",
             "copy/plane", 1 / 1.5});
    compare({"om_lutxy kernel vs portable, pairs spread over the table", "lutxy/kernel/spread",
             "lutxy/kernel/spread/portable", "copy/plane"});
    compare({"om_lutxy frame", "lutxy/filter/plain", "", "copy/frame"});
    return true;
}();

} // namespace
} // namespace om::bench
