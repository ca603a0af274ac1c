// om_motion: the kernel each set of processor features picks on a luma plane, in the
// usual case (the mask) and on a scene change (mask pass, then the fill), against
// one pass of absolute difference of the peer library, one thread.

#include <string>

#include "bench/bench_support.h"
#include "filters/temporal/motion.h"

#if defined(OMBREL_HAVE_OPENCV)
#include <opencv2/core.hpp>
#endif

namespace om::bench {
namespace {

// All four feature flags are on. The name "all" becomes the last part of the benchmark's name,
// "motion/mask/all", which a comparison further down repeats as text.
constexpr CpuVariant cpuAll{"all", true, true, true, true};

// thT 255 never decides a scene change; thT 0 always does here.
void registerKernel(const std::string& name, const CpuVariant& cpu, int thT)
{
    // The lambda keeps its own copies of cpu and thT, because the benchmark body runs after this
    // call has returned.
    registerAtSizes(name, planeSizes, [cpu, thT](benchmark::State& state, PlaneSize size) {
        server::Environment env;
        const PClip clip = clipOf(makeFrame(env, {"", size.width, size.height}, Content::Smooth), size);
        // The filter is built only to let it choose a kernel under these features. The timed loop
        // calls that kernel directly on the two buffers, so no frame requests are measured.
        const Motion filter = buildFilter<Motion>(env, {AVSValue(clip)}, {}, cpu);
        PlaneBuffer current(size.width, size.height, Content::Smooth, 1);
        const PlaneBuffer previous(size.width, size.height, Content::Smooth, 2);
        state.SetLabel(std::string("up to ") + nameOf(cpu::limit(filter.instructionSetCap())));
        const MotionKernel k = filter.planeKernels()[0];
        for (auto _ : state) {
            // In place: later iterations see the mask of the earlier ones, which costs the same.
            benchmark::DoNotOptimize(k(current.data(), current.pitch(), previous.data(), previous.pitch(), 10, 10,
                                       thT, Measure, 0, size.width, size.height));
            // Makes the compiler treat the written plane as observed, so the stores of an
            // iteration cannot be dropped as dead.
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}

// The bool exists only so that its initialiser runs the registrations before main. It has to stay
// above compared, since objects at namespace scope in one source file are initialised from top to
// bottom.
const bool registered = [] {
    for (const CpuVariant& cpu : {cpuPlain, cpuMmx, cpuIsse, cpuAll})
        registerKernel(std::string("motion/mask/") + cpu.name, cpu, 255);
    registerKernel("motion/scene-change/isse", cpuIsse, 0);
    registerKernel("motion/scene-change/plain", cpuPlain, 0);
    // With thT at 255 the whole-frame runs stay on the mask path, like the mask kernels above.
    registerFilterFrames<Motion>("motion", {{"thT", AVSValue(255)}}, {Content::Smooth}, {cpuPlain, cpuIsse});
#if defined(OMBREL_HAVE_OPENCV)
    registerAtSizes("motion/opencv-absdiff", planeSizes, [](benchmark::State& state, PlaneSize size) {
        PlaneBuffer current(size.width, size.height, Content::Smooth, 1);
        PlaneBuffer previous(size.width, size.height, Content::Smooth, 2);
        cv::Mat a = matOf(current);
        const cv::Mat b = matOf(previous);
        for (auto _ : state) {
            // The result goes back into a, as the kernel also works in place. Size and type
            // already match, so OpenCV reuses that memory and no allocation is timed.
            cv::absdiff(a, b, a);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
    registerAtSizes("motion/opencv-sad", planeSizes, [](benchmark::State& state, PlaneSize size) {
        PlaneBuffer current(size.width, size.height, Content::Smooth, 1);
        PlaneBuffer previous(size.width, size.height, Content::Smooth, 2);
        const cv::Mat a = matOf(current), b = matOf(previous);
        // The sum of absolute differences only returns a number and writes no plane, so it is the
        // result that must be kept alive here, not memory.
        for (auto _ : state) benchmark::DoNotOptimize(cv::norm(a, b, cv::NORM_L1));
        setSampleRate(state, size.samples());
    });
#endif
    return true;
}();

// The rows refer to benchmarks by text alone, so renaming one above means changing it here too.
// The whole-frame rows have an empty peer and are set against copy/frame.
const bool compared = [] {
    compare({"om_motion mask, isse vs absdiff", "motion/mask/isse", "motion/opencv-absdiff"});
    compare({"om_motion mask, isse vs sum of |a-b|", "motion/mask/isse", "motion/opencv-sad"});
    compare({"om_motion mask, mmx", "motion/mask/mmx", "motion/opencv-absdiff"});
    compare({"om_motion mask, isse+3dnow", "motion/mask/all", "motion/opencv-absdiff"});
    compare({"om_motion mask, plain", "motion/mask/plain", "motion/opencv-absdiff"});
    compare({"om_motion scene change, isse", "motion/scene-change/isse", "motion/opencv-absdiff"});
    compare({"om_motion scene change, plain", "motion/scene-change/plain", "motion/opencv-absdiff"});
    compare({"om_motion frame, isse", "motion/filter/isse", "", "copy/frame"});
    compare({"om_motion frame, plain", "motion/filter/plain", "", "copy/frame"});
    return true;
}();

} // namespace
} // namespace om::bench
