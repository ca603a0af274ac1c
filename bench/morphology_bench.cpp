// om_expand, om_inpand, om_inflate and om_deflate: the variant each set of processor
// features picks, against the peer library's 3 x 3 dilation and erosion with repeated
// borders, one thread.

#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "filters/morphology/average.h"
#include "filters/morphology/extremum.h"
#include "kernels/cpu_features.h"
#include "kernels/morphology/morphology.h"

#if defined(OMBREL_HAVE_OPENCV)
#include <opencv2/imgproc.hpp>
#endif

namespace om::bench {
namespace {

// Every processor argument on.
constexpr CpuVariant cpuAll{"all", true, true, true, true};

// Supplies the clip a filter needs in order to be built. Its picture is not what gets measured:
// registerKernel times the kernel on its own PlaneBuffers.
PClip bindingClip(server::Environment& env, PlaneSize size)
{
    return clipOf(makeFrame(env, {"", size.width, size.height}, Content::Smooth), size);
}

// The kernel the filter picks for a whole plane, timed on one plane.
template <class F>
void registerKernel(const std::string& name, NamedArguments arguments, const CpuVariant& cpu)
{
    // Both captures are copies. The caller loops over a temporary braced list of variants, which
    // no longer exists when the benchmark runs, so a reference to cpu would dangle.
    registerAtSizes(name, planeSizes, [arguments, cpu](benchmark::State& state, PlaneSize size) {
        server::Environment env;
        const PClip clip = bindingClip(env, size);
        const F filter = buildFilter<F>(env, {AVSValue(clip)}, arguments, cpu);
        PlaneBuffer dst(size.width, size.height);
        // The source is separate from the destination because a neighbourhood kernel must read
        // neighbours that have not been overwritten. It is also never changed, so every iteration
        // sees the same input.
        const PlaneBuffer src(size.width, size.height, Content::Smooth, 2);
        state.SetLabel(std::string("up to ") + nameOf(cpu::limit(filter.instructionSetCap())));
        // Takes the first plane's kernel before the loop, so choosing it is not timed.
        const MorphologyKernel k = filter.planeKernels()[0];
        for (auto _ : state) {
            // The threshold comes from the filter itself, so the kernel gets the value the
            // arguments produced; the benchmarks that call a kernel directly pass 255.
            k(dst.data(), dst.pitch(), src.data(), src.pitch(), filter.thresholdY(), size.width, size.height);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}

// The SSE2 and AVX2 implementations behind the optimised variants, called directly
// (AVX2 only where the processor runs it).
void registerImplementations()
{
    // The implementation's expand and inpand kernels are arrays indexed by neighbourhood, so the
    // enum value is turned into an index once.
    const int square = static_cast<int>(Neighbourhood::Square);
    // Starts at level 1 and ends at the widest level the processor runs, so no kernel is called
    // that it cannot execute. With widest() at 0 nothing is registered.
    for (int s = 1; s <= static_cast<int>(cpu::widest()); ++s) {
        const char* name = nameOf(static_cast<InstructionSet>(s));
        const kernels::ExtremumImplementation* impl = kernels::extremumTable.at(SampleType::U8, static_cast<InstructionSet>(s));
        // A braced list needs elements of one type. std::pair deduces const char* for the text, so
        // both pairs agree as long as the two kernels share a type.
        for (const auto& [what, kernel] : {std::pair{"expand", impl->expand[square].kernel}, std::pair{"inpand", impl->inpand[square].kernel}}) {
            // Copied out of the structured binding, which a lambda cannot capture before C++20 and
            // which refers to a temporary list.
            const MorphologyKernel k = kernel;
            registerAtSizes(std::string(what) + "/square/impl/" + name, planeSizes,
                            [k](benchmark::State& state, PlaneSize size) {
                                PlaneBuffer dst(size.width, size.height);
                                const PlaneBuffer src(size.width, size.height, Content::Smooth, 2);
                                for (auto _ : state) {
                                    k(dst.data(), dst.pitch(), src.data(), src.pitch(), 255, size.width,
                                      size.height);
                                    benchmark::ClobberMemory();
                                }
                                setSampleRate(state, size.samples());
                            });
        }
    }
}

// A kernel called directly on one plane (the portable inflate and deflate, which the
// filters no longer pick where a faster implementation runs).
void registerDirect(const std::string& name, MorphologyKernel k)
{
    // Takes the kernel as a plain function pointer and builds no filter, so processor features
    // play no part in what is timed.
    registerAtSizes(name, planeSizes, [k](benchmark::State& state, PlaneSize size) {
        PlaneBuffer dst(size.width, size.height);
        const PlaneBuffer src(size.width, size.height, Content::Smooth, 2);
        for (auto _ : state) {
            k(dst.data(), dst.pitch(), src.data(), src.pitch(), 255, size.width, size.height);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}

#if defined(OMBREL_HAVE_OPENCV)
template <class Operation>
void registerPeer(const std::string& name, Operation operation)
{
    // The 3 x 3 element is built once before the loop and handed to the operation, which keeps its
    // construction out of the timing.
    registerAtSizes(name, planeSizes, [operation](benchmark::State& state, PlaneSize size) {
        PlaneBuffer dst(size.width, size.height);
        PlaneBuffer src(size.width, size.height, Content::Smooth, 2);
        const cv::Mat in = matOf(src);
        cv::Mat out = matOf(dst);
        const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
        for (auto _ : state) {
            // The output already has the input's size and type, so OpenCV writes into dst and does
            // not allocate a new matrix during the loop.
            operation(in, out, square);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });
}
#endif

// Runs during static initialisation and registers every benchmark of the file; the names given
// here are the ones compared refers to further down.
const bool registered = [] {
    for (const CpuVariant& cpu : {cpuPlain, cpuIsse, cpuAll}) {
        registerKernel<Expand>(std::string("expand/square/") + cpu.name, {}, cpu);
        registerKernel<Inpand>(std::string("inpand/square/") + cpu.name, {}, cpu);
    }
    // The mode is both part of the benchmark name and the script argument. The texts are string
    // literals, so they are still valid when the benchmark runs later.
    for (const char* mode : {"horizontal", "vertical", "both"}) {
        registerKernel<Expand>(std::string("expand/") + mode + "/plain", {{"mode", AVSValue(mode)}}, cpuPlain);
        registerKernel<Inpand>(std::string("inpand/") + mode + "/plain", {{"mode", AVSValue(mode)}}, cpuPlain);
    }
    registerImplementations();
    registerKernel<Inflate>("inflate/plain", {}, cpuPlain);
    registerKernel<Deflate>("deflate/plain", {}, cpuPlain);
    // Passing the function itself bypasses the filter's pick, so the portable code is timed even
    // where a faster implementation would be chosen.
    registerDirect("inflate/plain/portable", &inflatePlain);
    registerDirect("deflate/plain/portable", &deflatePlain);
    registerFilterFrames<Expand>("expand", {}, {Content::Smooth}, {cpuPlain, cpuAll});
    registerFilterFrames<Inflate>("inflate", {}, {Content::Smooth}, {cpuPlain, cpuIsse});
#if defined(OMBREL_HAVE_OPENCV)
    // The anchor (-1, -1) means the centre of the element, and one pass is made. Replicated
    // borders repeat the edge sample: a row starting 10, 40 is read as 10, 10, 40, so its first
    // maximum is 40.
    registerPeer("expand/opencv", [](const cv::Mat& in, cv::Mat& out, const cv::Mat& k) {
        cv::dilate(in, out, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    });
    registerPeer("inpand/opencv", [](const cv::Mat& in, cv::Mat& out, const cv::Mat& k) {
        cv::erode(in, out, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    });
    // The nearest neighbourhood average: what inflate and deflate resemble.
    registerPeer("blur/opencv", [](const cv::Mat& in, cv::Mat& out, const cv::Mat&) {
        // blur takes a size and not a structuring element, so the third parameter is left unnamed.
        // The result is the mean of all nine samples, the centre included.
        cv::blur(in, out, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    });
#endif
    return true;
}();

// Defined after registered, so its initialiser runs once the benchmarks it names have been
// registered.
const bool compared = [] {
    compare({"om_expand square, isse", "expand/square/isse", "expand/opencv", "copy/plane", 1.0});
    compare({"om_expand square, isse+3dnow", "expand/square/all", "expand/opencv", "copy/plane", 1.0});
    compare({"om_inpand square, isse", "inpand/square/isse", "inpand/opencv", "copy/plane", 1.0});
    compare({"om_inpand square, isse+3dnow", "inpand/square/all", "inpand/opencv", "copy/plane", 1.0});
    // The loop variable is a std::string and not a const char*, because a literal can be joined
    // with + to a string but not to a pointer.
    for (const std::string impl : {"sse2", "avx2"}) {
        compare({"om_expand square, " + impl + " implementation", "expand/square/impl/" + impl, "expand/opencv"});
        compare({"om_inpand square, " + impl + " implementation", "inpand/square/impl/" + impl, "inpand/opencv"});
    }
    compare({"om_expand square, plain", "expand/square/plain", "expand/opencv"});
    compare({"om_inpand square, plain", "inpand/square/plain", "inpand/opencv"});
    // These modes have no peer row: the OpenCV benchmarks registered above use the full 3 x 3
    // square.
    for (const char* mode : {"horizontal", "vertical", "both"}) {
        compare({std::string("om_expand ") + mode + ", plain", std::string("expand/") + mode + "/plain", ""});
        compare({std::string("om_inpand ") + mode + ", plain", std::string("inpand/") + mode + "/plain", ""});
    }
    // The plain variant as the filter picks it (the fastest implementation the
    // processor runs), then the portable implementation it replaces.
    compare({"om_inflate, plain", "inflate/plain", "blur/opencv", "copy/plane", 0.5, 5.0});
    compare({"om_deflate, plain", "deflate/plain", "blur/opencv", "copy/plane", 0.5, 5.0});
    compare({"om_inflate, plain, portable implementation", "inflate/plain/portable", "blur/opencv"});
    compare({"om_deflate, plain, portable implementation", "deflate/plain/portable", "blur/opencv"});
    // The last part of the name is the processor variant, so this row depends on cpuAll being in
    // the list passed to registerFilterFrames for Expand.
    compare({"om_expand frame, best", "expand/filter/all", "", "copy/frame"});
    compare({"om_inflate frame, plain", "inflate/filter/plain", "", "copy/frame"});
    return true;
}();

} // namespace
} // namespace om::bench
