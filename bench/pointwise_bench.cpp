// om_logic and om_merge: the variant each set of processor features picks, on one
// plane and on whole frames, against the peer library's equivalents and the copy.

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "filters/pointwise/logic.h"
#include "filters/pointwise/merge.h"

#if defined(OMBREL_HAVE_OPENCV)
#include <opencv2/core.hpp>
#endif

namespace om::bench {
namespace {

// Every feature the variants ask for: the best variant of every mode, "min" and
// "max" included (theirs need integer SSE and 3DNow! together).
constexpr CpuVariant cpuAll{"all", true, true, true, true};
constexpr CpuVariant logicCpus[] = {cpuPlain, cpuMmx, cpuIsse, cpuAll};
constexpr CpuVariant mergeCpus[] = {cpuPlain, cpuMmx, cpuIsse, cpuAll};

constexpr const char* logicModes[] = {"and", "or", "xor", "andn", "min", "max"};

// A one-frame clip of this plane size, for binding the clip arguments.
PClip bindingClip(server::Environment& env, PlaneSize size)
{
    return clipOf(makeFrame(env, {"", size.width, size.height}, Content::Random), size);
}

// ---------------------------------------------------------------- om_logic

void registerLogicKernels()
{
    for (const char* mode : logicModes) {
        for (const CpuVariant& cpu : logicCpus) {
            const std::string m = mode;
            registerAtSizes("logic/" + m + "/" + cpu.name, planeSizes,
                            [m, cpu](benchmark::State& state, PlaneSize size) {
                                server::Environment env;
                                const PClip clip = bindingClip(env, size);
                                const Logic filter = buildFilter<Logic>(
                                    env, {AVSValue(clip), AVSValue(clip)}, {{"mode", AVSValue(m.c_str())}}, cpu);
                                PlaneBuffer dst(size.width, size.height, Content::Mask, 1);
                                const PlaneBuffer src(size.width, size.height, Content::Mask, 2);
                                state.SetLabel(std::string("up to ") + nameOf(cpu::limit(filter.instructionSetCap())));
                                const LogicKernel k = filter.planeKernels()[0];
                                for (auto _ : state) {
                                    k(dst.data(), dst.pitch(), src.data(), src.pitch(), size.width, size.height);
                                    benchmark::ClobberMemory();
                                }
                                setSampleRate(state, size.samples());
                            });
        }
    }
}

#if defined(OMBREL_HAVE_OPENCV)
template <class Operation>
void registerLogicPeer(const std::string& name, Operation operation)
{
    registerAtSizes(name, planeSizes, [operation](benchmark::State& state, PlaneSize size) {
        PlaneBuffer dst(size.width, size.height, Content::Mask, 1);
        PlaneBuffer src(size.width, size.height, Content::Mask, 2);
        cv::Mat d = matOf(dst), s = matOf(src);
        for (auto _ : state) {
            operation(d, s);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}
#endif

const bool logicRegistered = [] {
    registerLogicKernels();
    registerFilterFrames<Logic>("logic-and", {{"mode", AVSValue("and")}}, {Content::Mask, Content::Mask},
                                {cpuPlain, cpuAll});
    registerFilterFrames<Logic>("logic-max", {{"mode", AVSValue("max")}}, {Content::Smooth, Content::Smooth},
                                {cpuPlain, cpuAll});
#if defined(OMBREL_HAVE_OPENCV)
    registerLogicPeer("logic/and/opencv", [](cv::Mat& d, const cv::Mat& s) { cv::bitwise_and(d, s, d); });
    registerLogicPeer("logic/or/opencv", [](cv::Mat& d, const cv::Mat& s) { cv::bitwise_or(d, s, d); });
    registerLogicPeer("logic/xor/opencv", [](cv::Mat& d, const cv::Mat& s) { cv::bitwise_xor(d, s, d); });
    registerLogicPeer("logic/min/opencv", [](cv::Mat& d, const cv::Mat& s) { cv::min(d, s, d); });
    registerLogicPeer("logic/max/opencv", [](cv::Mat& d, const cv::Mat& s) { cv::max(d, s, d); });
#endif
    return true;
}();

const bool logicCompared = [] {
    for (const char* mode : logicModes) {
        const std::string m = mode;
        // The peer has no "and not"; that row is measured against the copy only.
        const std::string peer = m == "andn" ? "" : "logic/" + m + "/opencv";
        compare({"om_logic " + m + ", best", "logic/" + m + "/all", peer, "copy/plane", peer.empty() ? 0 : 1.0, 1.5});
        compare({"om_logic " + m + ", plain", "logic/" + m + "/plain", peer});
    }
    compare({"om_logic and frame, best", "logic-and/filter/all", "", "copy/frame"});
    compare({"om_logic max frame, best", "logic-max/filter/all", "", "copy/frame"});
    return true;
}();

// ---------------------------------------------------------------- om_merge

// The picked variant on the whole plane under each set of features; and, on a region
// 4 samples narrower than the plane (a multiple of 4 but not of 8), the variant that
// needs only a multiple of 4.
void registerMergeKernels()
{
    struct Run {
        CpuVariant cpu;
        bool byFour;
    };
    std::vector<Run> runs;
    for (const CpuVariant& cpu : mergeCpus) runs.push_back({cpu, false});
    runs.push_back({cpuMmx, true});
    for (const Run& run : runs) {
        {
            const CpuVariant cpu = run.cpu;
            const bool byFour = run.byFour;
            const std::string name = std::string("merge/") + (byFour ? "width-4/" : "") + cpu.name;
            registerAtSizes(name, planeSizes, [cpu, byFour](benchmark::State& state, PlaneSize size) {
                server::Environment env;
                const PClip clip = bindingClip(env, size);
                const Merge filter = buildFilter<Merge>(env, {AVSValue(clip), AVSValue(clip), AVSValue(clip)}, {}, cpu);
                const int width = byFour ? size.width - 4 : size.width;
                PlaneBuffer dst(size.width, size.height, Content::Smooth, 1);
                const PlaneBuffer src(size.width, size.height, Content::Smooth, 2);
                const PlaneBuffer mask(size.width, size.height, Content::Mask, 3);
                state.SetLabel(std::string("up to ") + nameOf(cpu::limit(filter.instructionSetCap())));
                // The rule the filter picks for a region this wide.
                using kernels::MergeImplementation;
                const MergeKernel k =
                    kernels::pick(kernels::mergeTable, SampleType::U8, filter.instructionSetCap(), width,
                                  width % 8 == 0 ? &MergeImplementation::byEight : &MergeImplementation::byFour);
                for (auto _ : state) {
                    k(dst.data(), dst.pitch(), src.data(), src.pitch(), mask.data(), mask.pitch(), width, size.height);
                    benchmark::ClobberMemory();
                }
                setSampleRate(state, static_cast<std::int64_t>(width) * size.height);
            });
        }
    }
}

const bool mergeRegistered = [] {
    registerMergeKernels();
    registerFilterFrames<Merge>("merge", {}, {Content::Smooth, Content::Smooth, Content::Mask}, {cpuPlain, cpuAll});
#if defined(OMBREL_HAVE_OPENCV)
    // The peer's weighted blend takes two constant weights, not a mask plane: it does
    // less work per sample than om_merge, and still is the nearest equivalent.
    registerAtSizes("merge/opencv", planeSizes, [](benchmark::State& state, PlaneSize size) {
        PlaneBuffer dst(size.width, size.height, Content::Smooth, 1);
        PlaneBuffer src(size.width, size.height, Content::Smooth, 2);
        cv::Mat d = matOf(dst), s = matOf(src);
        for (auto _ : state) {
            cv::addWeighted(d, 0.5, s, 0.5, 0.0, d);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
#endif
    return true;
}();

const bool mergeCompared = [] {
    compare({"om_merge, best", "merge/all", "merge/opencv", "copy/plane", 0.5, 2.0});
    compare({"om_merge, plain", "merge/plain", "merge/opencv"});
    compare({"om_merge, width multiple of 4", "merge/width-4/mmx", "merge/opencv"});
    compare({"om_merge frame, best", "merge/filter/all", "", "copy/frame"});
    return true;
}();

} // namespace
} // namespace om::bench
