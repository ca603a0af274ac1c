// The framework's kernels and first filters: the copy baselines every table row is
// measured against, the fill and copy variants, om_invert and om_binarize.

#include <vector>

#include "bench/bench_support.h"
#include "filters/pointwise/binarize.h"
#include "filters/pointwise/invert.h"
#include "kernels/cpu_features.h"
#include "kernels/fill_copy/fill_copy.h"


#if defined(OMBREL_HAVE_OPENCV)
#include <opencv2/imgproc.hpp>
#endif

namespace om::bench {
namespace {

// ---------------------------------------------------------------- the memory bound

// A plain copy of one plane into another of the same layout.
const int copyPlane = registerAtSizes("copy/plane", planeSizes, [](benchmark::State& state, PlaneSize size) {
    // Both planes are allocated before the timed loop, so neither allocation nor filling in the
    // source counts towards the result.
    PlaneBuffer src(size.width, size.height);
    PlaneBuffer dst(size.width, size.height);
    // The first benchmark of a run would otherwise also pay for the clock ramping up.
    for (int i = 0; i < 20; ++i) copyPlain(dst.data(), dst.pitch(), src.data(), src.pitch(), size.width, size.height);
    for (auto _ : state) {
        copyPlain(dst.data(), dst.pitch(), src.data(), src.pitch(), size.width, size.height);
        // Nothing reads dst afterwards. The barrier makes the compiler assume that memory is
        // observed here, so it cannot drop the stores or merge the copies of successive
        // iterations.
        benchmark::ClobberMemory();
    }
    setSampleRate(state, size.samples());
});

// The three planes of a frame copied into another frame of the pool.
const int copyFrame = registerAtSizes("copy/frame", frameSizes, [](benchmark::State& state, PlaneSize size) {
    // Declared ahead of the frames, so that it is destroyed after them: locals are destroyed in
    // reverse order of declaration.
    server::Environment env;
    const PVideoFrame src = makeFrame(env, size, Content::Random);
    const PVideoFrame dst = makeFrame(env, size, Content::Random, 2);
    static constexpr int ids[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
    for (auto _ : state) {
        // Planes are copied one by one because each has its own pitch, row size and height. The
        // extents come from src alone, so dst must be at least as large; both frames are made from
        // the same size.
        for (int id : ids)
            copyPlain(dst->GetWritePtr(id), dst->GetPitch(id), src->GetReadPtr(id), src->GetPitch(id),
                      src->GetRowSize(id), src->GetHeight(id));
        benchmark::ClobberMemory();
    }
    // One iteration copies three planes, so the rate is based on the samples of the whole frame
    // and not on size.samples(), which the single-plane benchmarks use.
    setSampleRate(state, frameSamples(size));
});

// ---------------------------------------------------------------- fill and copy variants

// The fill and copy a filter picks under each set of processor features (the plane
// modes' kernels), taken from a filter's own kernel sets so the pick is the real one.
void registerPickedFillCopy()
{
    for (const CpuVariant& cpu : cpuVariants) {
        // The benchmark body runs after this function has returned, so the lambda keeps its own
        // copy of cpu. The name built here must match the one passed to compare() in
        // fillCopyCompared.
        registerAtSizes(std::string("fill/") + cpu.name, planeSizes, [cpu](benchmark::State& state, PlaneSize size) {
            server::Environment env;
            const PVideoFrame frame = makeFrame(env, {"", size.width, size.height}, Content::Random);
            // The filter is built just to ask it for a kernel. Its clip is not processed; the
            // timed work goes to the separate PlaneBuffer below.
            const Invert filter = buildFilter<Invert>(env, {AVSValue(clipOf(frame, size))}, {}, cpu);
            PlaneBuffer dst(size.width, size.height);
            // The label shows the filter's instruction set cap after cpu::limit has been applied,
            // so a result can be read together with the level it was allowed to reach.
            state.SetLabel(std::string("up to ") + nameOf(cpu::limit(filter.instructionSetCap())));
            // The kernel for plane 0 is fetched once before the loop, which keeps the pick out of
            // the timing.
            const FillKernel k = filter.fillKernel(0);
            // The fill value changes with every iteration, so successive fills write different
            // bytes. Being unsigned, it wraps from 255 to 0 without undefined behaviour.
            std::uint8_t value = 0;
            for (auto _ : state) {
                k(dst.data(), dst.pitch(), size.width, size.height, value++);
                benchmark::ClobberMemory();
            }
            setSampleRate(state, size.samples());
        });
        registerAtSizes(std::string("copy/") + cpu.name, planeSizes, [cpu](benchmark::State& state, PlaneSize size) {
            server::Environment env;
            const PVideoFrame frame = makeFrame(env, {"", size.width, size.height}, Content::Random);
            const Invert filter = buildFilter<Invert>(env, {AVSValue(clipOf(frame, size))}, {}, cpu);
            PlaneBuffer src(size.width, size.height);
            PlaneBuffer dst(size.width, size.height);
            state.SetLabel(std::string("up to ") + nameOf(cpu::limit(filter.instructionSetCap())));
            // As with the fill, the pick happens before timing, and the loop then measures the
            // copy kernel between two buffers of equal size.
            const CopyKernel k = filter.copyKernel(0);
            for (auto _ : state) {
                k(dst.data(), dst.pitch(), src.data(), src.pitch(), size.width, size.height);
                benchmark::ClobberMemory();
            }
            setSampleRate(state, size.samples());
        });
    }
}

// Each implementation of the optimised variants, whichever the dispatch would choose,
// as long as the processor runs it.
void registerFillCopyImplementations()
{
    struct Implementation {
        const char* name;
        const kernels::FillCopyImplementation* kernels;
    };
    std::vector<Implementation> list;
    // Level 0 is left out and the loop stops at the widest level the processor runs. If widest()
    // is 2, levels 1 and 2 are listed; if it is 0, the list stays empty and nothing is registered
    // below.
    for (int s = 1; s <= static_cast<int>(cpu::widest()); ++s)
        list.push_back({nameOf(static_cast<InstructionSet>(s)),
                        kernels::fillCopyTable.at(SampleType::U8, static_cast<InstructionSet>(s))});
    for (const Implementation& impl : list) {
        // The list is local and gone by the time the benchmarks run, so the lambda captures this
        // pointer to the table's entry and not the reference impl, which would dangle.
        const kernels::FillCopyImplementation* k = impl.kernels;
        registerAtSizes(std::string("fill/impl/") + impl.name, planeSizes,
                        [k](benchmark::State& state, PlaneSize size) {
                            PlaneBuffer dst(size.width, size.height);
                            std::uint8_t value = 0;
                            for (auto _ : state) {
                                k->fill.kernel(dst.data(), dst.pitch(), size.width, size.height, value++);
                                benchmark::ClobberMemory();
                            }
                            setSampleRate(state, size.samples());
                        });
        const std::pair<const char*, CopyKernel> copies[] = {{"copy-prefetch", k->copy.kernel}};
        for (const auto& [what, kernel] : copies) {
            // A lambda could not capture a structured binding before C++20, so the kernel is first
            // copied to an ordinary variable.
            const CopyKernel copy = kernel;
            registerAtSizes(std::string(what == std::string("copy") ? "copy/impl/" : "copy-prefetch/impl/") +
                                impl.name,
                            planeSizes, [copy](benchmark::State& state, PlaneSize size) {
                                PlaneBuffer src(size.width, size.height);
                                PlaneBuffer dst(size.width, size.height);
                                for (auto _ : state) {
                                    copy(dst.data(), dst.pitch(), src.data(), src.pitch(), size.width, size.height);
                                    benchmark::ClobberMemory();
                                }
                                setSampleRate(state, size.samples());
                            });
        }
    }
}

// The bool exists so that its initialiser runs at program start and registers the benchmarks.
// Variables like this one are initialised in the order they are defined in the file, so the
// registrations keep that order too.
const bool fillCopyRegistered = [] {
    registerPickedFillCopy();
    registerFillCopyImplementations();
    return true;
}();

// Builds the rows of the comparison table from the registered names. For a variant named isse, the
// first loop gives the title "copy, isse" for the benchmark "copy/isse". A name changed at
// registration has to be changed here as well.
const bool fillCopyCompared = [] {
    for (const char* what : {"copy", "fill"})
        for (const CpuVariant& cpu : cpuVariants)
            compare({std::string(what) + ", " + cpu.name, std::string(what) + "/" + cpu.name, ""});
    // The implementations behind the optimised variants (AVX2 rows appear where it runs).
    for (const char* impl : {"sse2", "avx2"})
        for (const char* what : {"fill", "copy", "copy-prefetch"})
            compare({std::string(what) + ", " + impl + " implementation", std::string(what) + "/impl/" + impl, ""});
    return true;
}();

// ---------------------------------------------------------------- om_invert and om_binarize

// The plain kernels on one plane, in place.
const int invertKernel =
    registerAtSizes("invert/kernel/plain", planeSizes, [](benchmark::State& state, PlaneSize size) {
        // The one plane is both source and destination, so every iteration works on the result of
        // the one before.
        PlaneBuffer plane(size.width, size.height);
        for (auto _ : state) {
            invertPlain(plane.data(), plane.pitch(), size.width, size.height);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });

const int binarizeKernel =
    registerAtSizes("binarize/kernel/plain", planeSizes, [](benchmark::State& state, PlaneSize size) {
        PlaneBuffer plane(size.width, size.height, Content::Smooth);
        for (auto _ : state) {
            // The threshold 128 is the same as the filter's argument and the peer's threshold
            // below. The three have to stay equal for the rows to compare the same work.
            binarizeAbove(plane.data(), plane.pitch(), 128, size.width, size.height);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, size.samples());
    });

// The first argument is the stem of the benchmark name: filtersCompared refers to these as
// invert/filter/plain and binarize/filter/plain. The contents match those given to the peer's
// frames.
const bool filtersRegistered = [] {
    // One variant each: these filters have only their plain kernels.
    registerFilterFrames<Invert>("invert", {}, {Content::Random});
    registerFilterFrames<Binarize>("binarize", {{"threshold", AVSValue(128)}}, {Content::Smooth});
    return true;
}();

#if defined(OMBREL_HAVE_OPENCV)
const int invertPeer = registerAtSizes("invert/opencv", planeSizes, [](benchmark::State& state, PlaneSize size) {
    PlaneBuffer plane(size.width, size.height);
    cv::Mat m = matOf(plane);
    for (auto _ : state) {
        // Source and destination are the same matrix, so OpenCV writes back into the plane without
        // allocating. Two inversions restore the original bytes, so the data needs no reset
        // between iterations.
        cv::bitwise_not(m, m);
        benchmark::ClobberMemory();
    }
    setSampleRate(state, size.samples());
});

const int binarizePeer = registerAtSizes("binarize/opencv", planeSizes, [](benchmark::State& state, PlaneSize size) {
    PlaneBuffer plane(size.width, size.height, Content::Smooth);
    cv::Mat m = matOf(plane);
    for (auto _ : state) {
        // Samples above 128 become 255 and the others 0, so 128 gives 0 and 129 gives 255. Further
        // passes leave that result as it is, since 0 and 255 map to themselves.
        cv::threshold(m, m, 128, 255, cv::THRESH_BINARY);
        benchmark::ClobberMemory();
    }
    setSampleRate(state, size.samples());
});

// The peer on the three planes of a pool frame.
template <class Operation>
void registerPeerFrames(const std::string& name, Content content, Operation operation)
{
    // The operation is captured by value because it is called long after registerPeerFrames has
    // returned.
    registerAtSizes(name, frameSizes, [content, operation](benchmark::State& state, PlaneSize size) {
        server::Environment env;
        const PVideoFrame frame = makeFrame(env, size, content);
        // The matrices are set up once, outside the timing. They are declared after the frame
        // whose planes they describe, so they are destroyed before it.
        cv::Mat planes[3] = {matOf(frame, 0), matOf(frame, 1), matOf(frame, 2)};
        for (auto _ : state) {
            for (cv::Mat& m : planes) operation(m);
            benchmark::ClobberMemory();
        }
        setSampleRate(state, frameSamples(size));
    });
}

const bool peersRegistered = [] {
    registerPeerFrames("invert/opencv-frame", Content::Random, [](cv::Mat& m) { cv::bitwise_not(m, m); });
    registerPeerFrames("binarize/opencv-frame", Content::Smooth,
                       [](cv::Mat& m) { cv::threshold(m, m, 128, 255, cv::THRESH_BINARY); });
    return true;
}();
#endif

// The kernel rows set a benchmark against its peer, and the frame rows add copy/frame as the
// memory baseline. The peer benchmarks are registered only when OMBREL_HAVE_OPENCV is defined,
// while these calls are made in either case.
const bool filtersCompared = [] {
    compare({"om_invert kernel", "invert/kernel/plain", "invert/opencv"});
    compare({"om_binarize kernel", "binarize/kernel/plain", "binarize/opencv"});
    compare({"om_invert frame", "invert/filter/plain", "invert/opencv-frame", "copy/frame"});
    compare({"om_binarize frame", "binarize/filter/plain", "binarize/opencv-frame", "copy/frame"});
    return true;
}();

} // namespace
} // namespace om::bench
