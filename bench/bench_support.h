#pragma once
// What every benchmark file uses: planes and frames laid out as the host lays them
// out, filters built through the host with chosen processor features, samples per
// second, and the comparison rows of the summary table printed after the run.
//
// A family file typically does, at namespace scope:
//
//   const int registered = bench::registerAtSizes("invert/kernel/plain", bench::planeSizes,
//       [](benchmark::State& state, bench::PlaneSize size) {
//           bench::PlaneBuffer plane(size.width, size.height);
//           for (auto _ : state) invertPlain(plane.data(), plane.pitch(), size.width, size.height);
//           bench::setSampleRate(state, size.samples());
//       });
//   const bool compared = bench::compare({"om_invert kernel", "invert/kernel/plain", "invert/opencv"});
//
// Benchmark names are "<what>/<size label>"; a comparison row names them without the
// size, and the summary pairs the results of equal size.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/cpu_flags.h"
#include "framework/filter_clip.h"
#include "framework/frame_layout.h"
#include "framework/parameters.h"
#include "framework/signature.h"
#include "frameserver/env/environment.h"
#include "frameserver/env/param_string.h"
#include "host/error.h"
#include "host/clip.h"

#if defined(OMBREL_HAVE_OPENCV)
#include <opencv2/core.hpp>
#endif

namespace om::bench {

// ---------------------------------------------------------------- sizes

struct PlaneSize {
    const char* label;
    int width;
    int height;
    std::int64_t samples() const { return static_cast<std::int64_t>(width) * height; }
};

// The luma and chroma planes of 1920x1080 and 720x576 frames.
inline constexpr PlaneSize planeSizes[] = {
    {"1920x1080", 1920, 1080},
    {"960x540", 960, 540},
    {"720x576", 720, 576},
    {"360x288", 360, 288},
};

// Whole 4:2:0 frames (Y, U and V); labels differ from the plane labels so that a
// frame result is never paired with a plane result.
inline constexpr PlaneSize frameSizes[] = {
    {"frame1920x1080", 1920, 1080},
    {"frame720x576", 720, 576},
};

// All samples of a 4:2:0 frame of this size.
inline std::int64_t frameSamples(PlaneSize size)
{
    return size.samples() + 2 * static_cast<std::int64_t>(size.width / 2) * (size.height / 2);
}

// ---------------------------------------------------------------- content

enum class Content {
    Random, // uniform bytes
    Mask,   // 0 and 255 in blobs of a few dozen samples, as a binarized mask
    Smooth, // gradients with a little noise, as picture content
};

// Fills a rectangle (pitch in bytes) deterministically from the seed.
void fillContent(std::uint8_t* data, int pitch, int width, int height, Content content, std::uint32_t seed);

// One plane with a frame's layout: 64-byte aligned start, pitch rounded up to 64.
class PlaneBuffer {
public:
    PlaneBuffer(int width, int height, Content content = Content::Random, std::uint32_t seed = 1);

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    int pitch() const { return pitch_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void fill(Content content, std::uint32_t seed) { fillContent(data(), pitch_, width_, height_, content, seed); }

private:
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    int width_, height_, pitch_;
    std::unique_ptr<std::uint8_t, Free> data_;
};

#if defined(OMBREL_HAVE_OPENCV)
// A view of the plane's samples (no copy), for the peer operations.
inline cv::Mat matOf(PlaneBuffer& plane)
{
    return cv::Mat(plane.height(), plane.width(), CV_8UC1, plane.data(), static_cast<std::size_t>(plane.pitch()));
}
// A view of plane p (0 Y, 1 U, 2 V) of a writable frame.
cv::Mat matOf(const PVideoFrame& frame, int p);
#endif

// ---------------------------------------------------------------- reporting

// Reports samples per second; call after the timing loop.
inline void setSampleRate(benchmark::State& state, std::int64_t samplesPerIteration)
{
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(samplesPerIteration) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

using SizedBody = std::function<void(benchmark::State&, PlaneSize)>;

// Registers "<name>/<label>" for every size given. Returns the count, so that a
// namespace-scope `const int` can hold the call.
int registerAtSizes(const std::string& name, std::span<const PlaneSize> sizes, SizedBody body);

// One row of the summary: our benchmark against a peer's and against the copy.
// The ratios are times (ours / other), so below 1 is faster than the other; a
// target is the largest ratio the row is meant to reach (0: none).
struct Comparison {
    std::string title;
    std::string ours;
    std::string peer;                // empty: no peer
    std::string copy = "copy/plane"; // "copy/frame" for whole-frame rows
    double peerTarget = 0;
    double copyTarget = 0;
    int oursCalls = 1; // the calls one iteration of ours makes: the table shows its time per call
};

// Adds a row to the summary; returns true for a namespace-scope `const bool`.
bool compare(Comparison row);

// The rows, in registration order (files register in link order).
const std::vector<Comparison>& comparisons();

// ---------------------------------------------------------------- processor features

// A set of processor features as the instance arguments give them; the flags a
// processor of that kind also has are included, so that the pick is the one such a
// processor would make.
struct CpuVariant {
    const char* name;
    bool mmx, isse, sse2, d3now;
    CpuFlags flags() const;
};

inline constexpr CpuVariant cpuPlain{"plain", false, false, false, false};
inline constexpr CpuVariant cpuMmx{"mmx", true, false, false, false};
inline constexpr CpuVariant cpuIsse{"isse", true, true, true, false};
inline constexpr CpuVariant cpu3dnow{"3dnow", true, false, false, true};
inline constexpr CpuVariant cpuVariants[] = {cpuPlain, cpuMmx, cpuIsse, cpu3dnow};

// ---------------------------------------------------------------- frames and filters

VideoInfo yv12Info(int width, int height, int frames = 1);

// A frame of the environment's pool (its pitch and alignment) with every plane filled.
PVideoFrame makeFrame(server::Environment& env, PlaneSize size, Content content, std::uint32_t seed = 1);

// A clip of one frame, for binding the clip arguments of a filter.
PClip clipOf(const PVideoFrame& frame, PlaneSize size);

using NamedArguments = std::vector<std::pair<std::string, AVSValue>>;

namespace detail {

template <class F>
AVSValue captureFilter(AVSValue args, void* userData, IScriptEnvironment* env)
{
    auto* out = static_cast<std::optional<F>*>(userData);
    out->emplace(bindArguments(args, F::signature(), env));
    return AVSValue();
}

} // namespace detail

// Builds F from script arguments exactly as the host would (the argument string,
// the binding, the instance flags read against the host's), with the host made to
// report every feature so that the variant decides. The in-place and missing-source
// rewrites of FilterClip are applied. Throws AvisynthError when the arguments do not fit
// or F refuses them.
template <class F>
F buildFilter(server::Environment& env, std::vector<AVSValue> positional, NamedArguments named,
              const CpuVariant& cpu)
{
    std::optional<F> filter;
    const std::string name = std::string("bench_build_") + F::scriptName;
    env.AddFunction(name.c_str(), hostParamString(F::signature()).c_str(), &detail::captureFilter<F>, &filter);
    env.overrideCpuFlags(HOST_CPU_MMX | HOST_CPU_INTEGER_SSE | HOST_CPU_SSE | HOST_CPU_SSE2 | HOST_CPU_3DNOW |
                         HOST_CPU_3DNOW_EXT);
    named.emplace_back("mmx", AVSValue(cpu.mmx));
    named.emplace_back("isse", AVSValue(cpu.isse));
    named.emplace_back("sse2", AVSValue(cpu.sse2));
    named.emplace_back("d3now", AVSValue(cpu.d3now));
    named.emplace_back("d3now2", AVSValue(cpu.d3now));
    try {
        env.call(name, positional, named);
    } catch (const server::ArgumentError& e) {
        env.overrideCpuFlags(std::nullopt);
        throw AvisynthError(env.SaveString((std::string(F::scriptName) + ": " + e.parameter + ": " + e.message).c_str()));
    }
    env.overrideCpuFlags(std::nullopt);
    if (!filter->errorText().empty()) throw AvisynthError(env.SaveString(filter->errorText().c_str()));
    if (F::layout.inPlace()) filter->rewriteModesForInPlace();
    filter->leaveModesWithoutSource(F::layout.hasSource(1), F::layout.hasSource(2));
    return std::move(*filter);
}

// The frames of one call of a filter's plane loop: the destination (written) and up
// to three sources (read). Absent sources stay null.
struct FrameArguments {
    PVideoFrame dst;
    PVideoFrame src1, src2, src3;
};

// Times the filter's plane loop over whole frames and reports samples per second
// (all three planes of the frame counted).
void runPlaneLoop(benchmark::State& state, Filter& filter, const FrameArguments& frames, PlaneSize size);

// Labels the benchmark with the widest instruction set the filter's kernels may use,
// so the table shows what ran.
void labelPick(benchmark::State& state, const Filter& filter, const PVideoFrame& dst);

// The frames a filter of this layout reads and writes, from clips 0 to 2 of the given
// contents (a frame at another offset of the same clip gets other content): an
// in-place destination is a frame of its own, so that it is writable.
FrameArguments framesFor(server::Environment& env, const FrameLayout& layout, PlaneSize size,
                         std::span<const Content> clipContents);

// Registers "<name>/filter/<variant>/<frame size>" for each variant: F built from the
// arguments through the host (Y, U and V processed unless the arguments say
// otherwise) and its plane loop timed on pool frames.
template <class F>
int registerFilterFrames(const std::string& name, NamedArguments arguments, std::vector<Content> clipContents,
                         std::vector<CpuVariant> variants = {cpuPlain, cpuIsse})
{
    int count = 0;
    for (const CpuVariant& cpu : variants) {
        count += registerAtSizes(
            name + "/filter/" + cpu.name, frameSizes,
            [arguments, clipContents, cpu](benchmark::State& state, PlaneSize size) {
                server::Environment env;
                const FrameArguments frames = framesFor(env, F::layout, size, clipContents);
                std::vector<AVSValue> clips;
                for (int c = 0; c < 3; ++c)
                    if (F::layout.usesClip(c))
                        clips.emplace_back(clipOf(makeFrame(env, size, clipContents[static_cast<std::size_t>(c)],
                                                            static_cast<std::uint32_t>(c + 1)),
                                                  size));
                NamedArguments all = arguments;
                for (const char* plane : {"Y", "U", "V"}) {
                    bool given = false;
                    for (const auto& a : all) given = given || a.first == plane;
                    if (!given) all.emplace_back(plane, AVSValue(3));
                }
                try {
                    F filter = buildFilter<F>(env, clips, all, cpu);
                    labelPick(state, filter, frames.dst);
                    runPlaneLoop(state, filter, frames, size);
                } catch (const AvisynthError& e) {
                    state.SkipWithError(e.msg);
                }
            });
    }
    return count;
}

} // namespace om::bench
