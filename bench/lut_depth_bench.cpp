// om_lut and om_lutxy past 8 bits, one thread, 1920x1080 4:2:0 frames: what building
// a filter costs (the tables, or om_lutxy's program above 10 bits) and the time per
// frame at 8 bits (byte tables), 10 bits (om_lutxy's 2 MiB pair table) and 12 and 16
// bits (om_lutxy's compiled program; om_lut's 65536-entry table).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "filters/lut/lut.h"
#include "filters/lut/lutxy.h"

namespace om::bench {
namespace {

constexpr CpuFlags allFeatures = CpuMmx | CpuIsse | CpuSse2 | Cpu3dnow | Cpu3dnowExt;

// F as the binding builds it for a clip of that depth, every plane processed.
template <class F>
F deepFilter(int bits, const char* expr, int width = 1920, int height = 1080)
{
    Parameters p;
    for (const Parameter& parameter : F::signature())
        p.ownParameters.push_back(
            bindParameter(parameter, parameter.nameRef() == "expr" ? Argument::ofString(expr) : Argument{}));
    for (ParamValue* mode : {&p.modeY, &p.modeU, &p.modeV})
        *mode = ParamValue::ofPlaneMode(planeModeFromScript(3));
    p.offX = p.offY = ParamValue::ofInt(0);
    p.w = p.h = ParamValue::ofInt(-1);
    p.cpuFlags = ParamValue::ofInt(static_cast<std::int32_t>(allFeatures));
    p.firstClip = ClipInfo{width, height, 1, bits > 8 ? SampleType::U16 : SampleType::U8, bits, 1, 1, 3};
    F filter(p);
    if (F::layout.inPlace()) filter.rewriteModesForInPlace();
    return filter;
}

// The planes of a 4:2:0 frame, rows 64-byte aligned: samples uniform over the depth,
// or smooth (gradients with a little noise, as pictures are), whose pairs of samples
// keep to a small part of a pair table.
struct DeepFrame {
    int bytesPerSample;
    std::vector<std::uint8_t> planes[3];
    int pitch[3];

    DeepFrame(int bits, int width, int height, std::uint32_t seed, bool smooth) : bytesPerSample(bits > 8 ? 2 : 1)
    {
        std::mt19937 random(seed);
        const std::uint32_t m = (1u << bits) - 1;
        const auto sample = [&](int x, int y) -> std::uint32_t {
            if (!smooth) return random() % (m + 1);
            const double v = (0.5 + 0.25 * std::sin(x * 0.01 + seed) + 0.2 * std::cos(y * 0.013)) * m;
            return static_cast<std::uint32_t>(std::clamp(v + static_cast<double>(random() % 9) * m / 1000.0, 0.0, double(m)));
        };
        for (int p = 0; p < 3; ++p) {
            const int w = p ? width / 2 : width, h = p ? height / 2 : height;
            pitch[p] = (w * bytesPerSample + 63) / 64 * 64;
            planes[p].assign(static_cast<std::size_t>(pitch[p]) * h + 64, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t v = sample(x, y);
                    std::memcpy(&planes[p][static_cast<std::size_t>(y) * pitch[p] + x * bytesPerSample], &v,
                                bytesPerSample);
                }
        }
    }
    FramePlanes write()
    {
        return {{{planes[0].data(), pitch[0]}, {planes[1].data(), pitch[1]}, {planes[2].data(), pitch[2]}}};
    }
    SourceFramePlanes read() const
    {
        return {{{planes[0].data(), pitch[0]}, {planes[1].data(), pitch[1]}, {planes[2].data(), pitch[2]}}};
    }
};

constexpr PlaneSize frame1080[] = {{"frame1920x1080", 1920, 1080}};

// The average, the difference (what the comparison with the host's Expr runs), a choice
// between two results, and a power (a library call per sample in the program, which has
// no loop of its own for it).
const char* const expressions[][2] = {
    {"average", "x y + 2 /"},
    {"absdiff", "x y - abs"},
    {"select", "x y - abs 16 > 255 x y + 2 / ?"},
    {"power", "x y - abs 0.5 ^ 16 *"},
};

// The destination is put back before each frame (outside the timing): mapped in place
// again and again, most expressions soon leave every pair on the table's diagonal.
template <class F>
void registerFrames(const std::string& name, const char* expr, int bits, bool smooth = false)
{
    registerAtSizes(name, frame1080, [expr, bits, smooth](benchmark::State& state, PlaneSize size) {
        F filter = deepFilter<F>(bits, expr, size.width, size.height);
        const DeepFrame pristine(bits, size.width, size.height, 1, smooth), second(bits, size.width, size.height, 2, smooth);
        DeepFrame dst = pristine;
        const FramePlanes out = dst.write();
        for (auto _ : state) {
            state.PauseTiming();
            for (int p = 0; p < 3; ++p) std::memcpy(dst.planes[p].data(), pristine.planes[p].data(), pristine.planes[p].size());
            state.ResumeTiming();
            filter.processPlanes(out, second.read(), {}, {});
            benchmark::ClobberMemory();
        }
        setSampleRate(state, frameSamples(size));
    });
}

template <class F>
void registerBuild(const std::string& name, const char* expr, int bits)
{
    benchmark::RegisterBenchmark(name.c_str(), [expr, bits](benchmark::State& state) {
        for (auto _ : state) {
            F filter = deepFilter<F>(bits, expr, 64, 48);
            benchmark::DoNotOptimize(filter);
        }
    })->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
    for (const auto& e : expressions) {
        const std::string base = std::string("lutdepth/lutxy/") + e[0] + "/";
        for (int bits : {8, 10, 12, 16}) registerFrames<Lutxy>(base + std::to_string(bits), e[1], bits);
        compare({"om_lutxy \"" + std::string(e[1]) + "\", 10 bits (2 MiB table) vs 8 bits", base + "10", base + "8", "copy/frame"});
        compare({"om_lutxy \"" + std::string(e[1]) + "\", 12 bits (program) vs 8 bits", base + "12", base + "8", "copy/frame"});
        compare({"om_lutxy \"" + std::string(e[1]) + "\", 16 bits (program) vs 8 bits", base + "16", base + "8", "copy/frame"});
        compare({"om_lutxy \"" + std::string(e[1]) + "\", 16 bits (program) vs 10 bits (table)", base + "16", base + "10",
                 "copy/frame"});
    }
    // Picture-like content, where a table's lookups mostly hit the cache.
    for (int bits : {8, 10, 16})
        registerFrames<Lutxy>("lutdepth/lutxy/average-smooth/" + std::to_string(bits), expressions[0][1], bits, true);
    compare({"om_lutxy average, smooth content, 10 bits (table) vs 8 bits", "lutdepth/lutxy/average-smooth/10",
             "lutdepth/lutxy/average-smooth/8", "copy/frame"});
    compare({"om_lutxy average, smooth content, 16 bits (program) vs 10 bits (table)",
             "lutdepth/lutxy/average-smooth/16", "lutdepth/lutxy/average-smooth/10", "copy/frame"});
    for (int bits : {8, 16}) registerFrames<Lut>("lutdepth/lut/" + std::to_string(bits), "x x * 255 / 3 +", bits);
    compare({"om_lut \"x x * 255 / 3 +\", 16 bits vs 8 bits", "lutdepth/lut/16", "lutdepth/lut/8", "copy/frame"});

    // One table (or program) per build: the three planes share the text.
    const char* buildExpr = expressions[1][1];
    for (int bits : {8, 10, 12, 16}) registerBuild<Lutxy>("lutdepth/build/lutxy/" + std::to_string(bits), buildExpr, bits);
    for (int bits : {8, 16}) registerBuild<Lut>("lutdepth/build/lut/" + std::to_string(bits), buildExpr, bits);
    return true;
}();

} // namespace
} // namespace om::bench
