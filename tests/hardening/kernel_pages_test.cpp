// Every kernel variant of every filter, run on rectangles that start or end against
// an inaccessible page, for the destination and for every source: a read or write
// outside a rectangle crashes the test. The variants are those of each filter's own
// kernel set, built as if the host reported every processor feature (the code inside
// a variant uses only what cpuid confirms), plus the SSE2 implementation of each
// variant whose AVX2 twin the processor picks. Each run's result must also equal the
// same kernel's result on an ordinary buffer with another pitch and guard bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filters/filter_list.h"
#include "framework/parameters.h"
#include "kernels/cpu_features.h"
#include "tests/support/clips.h"
#include "tests/support/debug_capture.h"
#include "tests/support/sweep.h"
#if defined(__x86_64__) || defined(_M_X64)
#include "kernels/edge/convolution_rows.h"
#include "kernels/edge/edge.h"
#include "kernels/fill_copy/fill_copy.h"
#include "kernels/morphology/morphology.h"
#include "kernels/pointwise/logic.h"
#include "kernels/pointwise/merge.h"
#include "kernels/temporal/motion.h"
#include "kernels/morphology/inflate_simd.h"
#endif

namespace om {
namespace {

using test::GuardedPlane;
using test::PlaneImage;
using test::ProtectedPlane;
using Named = std::vector<std::pair<std::string, AVSValue>>;

// Every feature bit the host can report: MMX, integer SSE, SSE2, 3DNow!, extended 3DNow!.
constexpr int allHostFlags = 0x04 | 0x08 | 0x20 | 0x40 | 0x80;

// Gives the sweep the per-plane operations of a filter, which call a kernel with the
// filter's own values and region size.
template <class F>
class Probe : public F {
public:
    using F::F;
    void run(int plane, AnyKernel k, const Plane& dst, const SourcePlane& s1, const SourcePlane& s2)
    {
        const SourcePlane none;
        if (plane == 0) this->processY(k, dst, s1, s2, none);
        else if (plane == 1) this->processU(k, dst, s1, s2, none);
        else this->processV(k, dst, s1, s2, none);
    }
};

class Subject {
public:
    virtual ~Subject() = default;
    virtual const Filter& filter() const = 0;
    // On a fresh copy of the filter, so that per-instance state (motion's scene
    // decision, hysteresis's map) never carries from one run to the next.
    virtual void run(int plane, AnyKernel k, const Plane& dst, const SourcePlane& s1, const SourcePlane& s2) const = 0;
};

template <class F>
class SubjectOf : public Subject {
public:
    explicit SubjectOf(const Parameters& p) : prototype_(p) {}
    const Filter& filter() const override { return prototype_; }
    void run(int plane, AnyKernel k, const Plane& dst, const SourcePlane& s1, const SourcePlane& s2) const override
    {
        Probe<F> copy(prototype_);
        copy.run(plane, k, dst, s1, s2);
    }

private:
    Probe<F> prototype_;
};

struct Config {
    std::string name;
    // Builds the filter for a luma region of width x height (a clip rounded up to even).
    std::function<std::unique_ptr<Subject>(server::Environment&, int width, int height)> make;
};

template <class F>
Config config(std::string name, Named own = {})
{
    return {std::move(name), [own](server::Environment& env, int width, int height) -> std::unique_ptr<Subject> {
                const Signature signature = F::signature();
                const PClip clip(test::makeClip(env, width + width % 2, height + height % 2, 2,
                                                [](int, int, int, int) { return std::uint8_t{0}; }));
                Named named = own;
                // Every plane processed, the region exactly width x height, every feature allowed.
                for (const char* plane : {"Y", "U", "V"}) named.emplace_back(plane, AVSValue(3));
                named.emplace_back("w", AVSValue(width));
                named.emplace_back("h", AVSValue(height));
                named.emplace_back("sse3", AVSValue(true));
                std::vector<AVSValue> args(signature.size());
                for (std::size_t i = 0; i < signature.size(); ++i) {
                    if (signature[i].nameRef().empty()) args[i] = AVSValue(clip);
                    for (const auto& [n, v] : named)
                        if (signature[i].nameRef() == n) args[i] = v;
                }
                auto subject = std::make_unique<SubjectOf<F>>(bindArguments(AVSValue(args.data(), static_cast<int>(args.size())), signature, &env));
                EXPECT_EQ(subject->filter().errorText(), "");
                return subject;
            }};
}

std::vector<Config> configs()
{
    std::vector<Config> out{
        config<Invert>("om_invert"),
        config<Binarize>("om_binarize above", {{"threshold", AVSValue(100)}}),
        config<Binarize>("om_binarize upper", {{"threshold", AVSValue(100)}, {"upper", AVSValue(true)}}),
        config<Merge>("om_merge"),
        config<Convolution>("om_convolution small", {{"horizontal", AVSValue("1 2 1")}, {"vertical", AVSValue("1 4 6 4 1")}}),
        config<Convolution>("om_convolution wide", {{"horizontal", AVSValue("-3 100000 -7 2 9")}, {"vertical", AVSValue("5 -1")}}),
        config<Convolution>("om_convolution float", {{"horizontal", AVSValue("0.5 1 0.5")}, {"vertical", AVSValue("1 -0.25 3 0.1")}}),
        config<Convolution>("om_convolution float, exact sums", {{"horizontal", AVSValue("0.25 0.5 0.25")}, {"vertical", AVSValue("1 2 1 -0.5")}}),
        config<Lut>("om_lut", {{"expr", AVSValue("x 3 * 7 -")}}),
        config<Lutxy>("om_lutxy", {{"expr", AVSValue("x y - abs")}}),
        config<Motion>("om_motion mask", {{"thT", AVSValue(255)}, {"thY1", AVSValue(20)}, {"thY2", AVSValue(60)}}),
        config<Motion>("om_motion scene change", {{"thT", AVSValue(0)}, {"sc_value", AVSValue(77)}}),
        config<Hysteresis>("om_hysteresis"),
        config<Inflate>("om_inflate", {{"thY", AVSValue(40)}}),
        config<Deflate>("om_deflate", {{"thY", AVSValue(40)}}),
    };
    for (const char* mode : {"and", "or", "xor", "andn", "min", "max"})
        out.push_back(config<Logic>(std::string("om_logic ") + mode, {{"mode", AVSValue(mode)}}));
    for (const char* mode : {"sobel", "roberts", "laplace", "1 2 1 0 0 0 -1 -2 -1 4", "250 0 0 0 0 0 0 0 -3 64",
                             "3 5 -7 11 13 -17 19 23 -29"})
        out.push_back(config<Edge>(std::string("om_edge ") + mode,
                                   {{"mode", AVSValue(mode)}, {"thY1", AVSValue(20)}, {"thY2", AVSValue(90)}}));
    for (const char* mode : {"square", "horizontal", "vertical", "both"}) {
        out.push_back(config<Expand>(std::string("om_expand ") + mode, {{"mode", AVSValue(mode)}, {"thY", AVSValue(50)}}));
        out.push_back(config<Inpand>(std::string("om_inpand ") + mode, {{"mode", AVSValue(mode)}, {"thY", AVSValue(50)}}));
    }
    return out;
}

TEST(KernelPages, EveryFilterOfThePluginIsSwept)
{
    const std::vector<Config> all = configs();
    for (const std::string name : filterNames) {
        const bool swept = std::any_of(all.begin(), all.end(), [&](const Config& c) {
            return c.name == name || c.name.rfind(name + " ", 0) == 0;
        });
        EXPECT_TRUE(swept) << name << " has no configuration in configs()";
    }
}

#if defined(__x86_64__) || defined(_M_X64)
void convolutionIntBaseline(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                            const std::int32_t* h, const std::int32_t* v, std::int32_t hcount, std::int32_t vcount,
                            std::int32_t width, std::int32_t height)
{
    convolutionIntWith(kernels::convolution::plain::rows, dst, dstPitch, src, srcPitch, h, v, hcount, vcount, width,
                       height);
}

void convolutionFloatBaseline(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                              std::int32_t srcPitch, const float* h, const float* v, std::int32_t hcount,
                              std::int32_t vcount, std::int32_t width, std::int32_t height,
                              const FloatConvolutionPlan& plan)
{
    convolutionFloatWith(kernels::convolution::plain::rows, dst, dstPitch, src, srcPitch, h, v, hcount, vcount,
                         width, height, plan);
}
#endif

// For each kernel the processor's best implementation provides, the baseline (SSE2 or
// portable) implementation of the same variant, so that both are swept. Empty without
// AVX2.
const std::map<AnyKernel, AnyKernel>& baselineTwins()
{
    static const std::map<AnyKernel, AnyKernel> twins = [] {
        std::map<AnyKernel, AnyKernel> m;
#if defined(__x86_64__) || defined(_M_X64)
        if (!cpu::hasAvx2()) return m;
        const auto pair = [&](auto best, auto baseline) { m[eraseKernel(best)] = eraseKernel(baseline); };
        using namespace kernels;
        pair(avx2::edge.sobel, sse2::edge.sobel);
        pair(avx2::edge.roberts, sse2::edge.roberts);
        pair(avx2::edge.laplace, sse2::edge.laplace);
        pair(avx2::edge.custom, sse2::edge.custom);
        pair(avx2::edge.customPlain, sse2::edge.customPlain);
        pair(avx2::square.expand, sse2::square.expand);
        pair(avx2::square.inpand, sse2::square.inpand);
        for (int op = 0; op < logicOperationCount; ++op)
            for (int p = 0; p < logicPrefetchCount; ++p) pair(avx2::logic.kernels[op][p], sse2::logic.kernels[op][p]);
        pair(avx2::merge.byFour, sse2::merge.byFour);
        for (int p = 0; p < mergePrefetchCount; ++p) pair(avx2::merge.byEight[p], sse2::merge.byEight[p]);
        pair(avx2::motion.motion, sse2::motion.motion);
        pair(avx2::fillCopy.fill, sse2::fillCopy.fill);
        pair(avx2::fillCopy.copy, sse2::fillCopy.copy);
        pair(avx2::fillCopy.copyPrefetch, sse2::fillCopy.copyPrefetch);
        pair(&convolutionIntKernel, &convolutionIntBaseline);
        pair(&convolutionFloatKernel, &convolutionFloatBaseline);
        pair(avx2::average.inflate, &inflatePlain);
        pair(avx2::average.deflate, &deflatePlain);
#endif
        return m;
    }();
    return twins;
}

struct Implementation {
    std::string name;
    AnyKernel kernel;
    Constraint requirement;
};

std::vector<Implementation> implementationsOf(const KernelSet<AnyKernel>& set)
{
    std::vector<Implementation> out;
    for (const KernelVariant<AnyKernel>& v : set.variants()) {
        const std::string name = "priority " + std::to_string(v.priority);
        out.push_back({name, v.kernel, v.constraint});
        const auto twin = baselineTwins().find(v.kernel);
        if (twin != baselineTwins().end()) out.push_back({name + " (baseline)", twin->second, v.constraint});
    }
    return out;
}

// Luma regions; the chroma regions are about half as large (down to width or height 0).
constexpr int widths[] = {1, 2, 3, 7, 8, 9, 16, 17, 24, 33, 48, 64, 71, 136};
constexpr int heights[] = {1, 2, 3, 6};

PlaneImage imageOf(const std::uint8_t* p, int pitch, int width, int height)
{
    return test::makePlane(width, height, [&](int x, int y) { return p[static_cast<std::ptrdiff_t>(y) * pitch + x]; });
}

// Runs one kernel on one plane three times: on guarded ordinary buffers, then with
// every buffer starting on a fresh page after a protected one, then with every buffer
// ending on the last byte before one. Returns a description of the first fault.
using Runner = std::function<void(std::uint8_t* dst, int dstPitch, const std::uint8_t* s1, int s1Pitch,
                                  const std::uint8_t* s2, int s2Pitch)>;

std::string sweepOne(const Runner& run, int width, int height, std::uint32_t seed)
{
    GuardedPlane dst(width, height, width + 13, 3, seed), s1(width, height, width + 5, 1, seed + 1),
        s2(width, height, width + 9, 6, seed + 2);
    const PlaneImage dstIn = dst.image(), s1In = s1.image(), s2In = s2.image();
    run(dst.data(), dst.pitch(), s1.data(), s1.pitch(), s2.data(), s2.pitch());
    if (!dst.guardsIntact()) return "wrote outside the destination rectangle";
    if (!s1.guardsIntact() || !s2.guardsIntact()) return "wrote into a source";
    const PlaneImage expected = dst.image();

    for (const auto at : {ProtectedPlane::Placement::AtStart, ProtectedPlane::Placement::AtEnd}) {
        for (int extra : {0, 3}) {
            ProtectedPlane pd(width, height, width + extra, at), p1(width, height, width + extra, at),
                p2(width, height, width, at);
            const PlaneImage* images[3] = {&dstIn, &s1In, &s2In};
            ProtectedPlane* planes[3] = {&pd, &p1, &p2};
            for (int i = 0; i < 3; ++i)
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        planes[i]->data()[static_cast<std::ptrdiff_t>(y) * planes[i]->pitch() + x] = images[i]->at(x, y);
            run(pd.data(), pd.pitch(), p1.data(), p1.pitch(), p2.data(), p2.pitch());
            if (imageOf(pd.data(), pd.pitch(), width, height) != expected)
                return std::string("result differs against the ") +
                       (at == ProtectedPlane::Placement::AtStart ? "start" : "end") + " of a mapping, pitch +" +
                       std::to_string(extra);
        }
    }
    return "";
}

TEST(KernelPages, EveryFilterVariantStaysInsideItsRectangles)
{
    const test::DebugCapture quiet; // om_edge reports its custom matrices
    server::Environment env;
    env.overrideCpuFlags(allHostFlags);
    int runs = 0;
    std::set<AnyKernel> swept;
    for (const Config& c : configs()) {
        for (int width : widths) {
            for (int height : heights) {
                const std::unique_ptr<Subject> subject = c.make(env, width, height);
                ASSERT_EQ(subject->filter().errorText(), "") << c.name;
                for (const Implementation& impl : implementationsOf(subject->filter().ownKernels())) {
                    for (int plane = 0; plane < 3; ++plane) {
                        const Region r = subject->filter().region(plane);
                        ASSERT_EQ(r.width, plane == 0 ? width : width / 2) << c.name;
                        // Only what pick could choose for this region (width multiples).
                        if (!accepts(impl.requirement,
                                     Constraint::make(subject->filter().cpuFlags(), r.width, r.height, 0, 0)))
                            continue;
                        const Runner run = [&](std::uint8_t* d, int dp, const std::uint8_t* a, int ap,
                                               const std::uint8_t* b, int bp) {
                            subject->run(plane, impl.kernel, Plane{d, dp}, SourcePlane{a, ap}, SourcePlane{b, bp});
                        };
                        const std::string fault = sweepOne(run, r.width, r.height, static_cast<std::uint32_t>(runs));
                        ASSERT_EQ(fault, "") << c.name << ", " << impl.name << ", plane " << plane << ", "
                                             << r.width << "x" << r.height;
                        ++runs;
                        swept.insert(impl.kernel);
                    }
                }
            }
        }
    }
    std::printf("%d runs of %zu distinct kernels\n", runs, swept.size());
    EXPECT_GT(runs, 1000);
}

TEST(KernelPages, FillAndCopyVariantsStayInsideTheirRectangles)
{
    server::Environment env;
    env.overrideCpuFlags(allHostFlags);
    const std::unique_ptr<Subject> subject = config<Invert>("om_invert").make(env, 16, 16);
    const Filter& f = subject->filter();
    // Widths that every variant accepts when a multiple of 8, and odd ones for the plain.
    for (int width : {0, 1, 5, 8, 16, 24, 64, 72, 136, 200}) {
        for (int height : {0, 1, 3}) {
            const Constraint query = Constraint::make(f.cpuFlags(), width, height, 0, 0);
            for (const KernelVariant<FillKernel>& v : f.fillVariants().variants()) {
                if (!accepts(v.constraint, query)) continue;
                std::vector<FillKernel> ks{v.kernel};
                if (baselineTwins().count(eraseKernel(v.kernel)))
                    ks.push_back(kernelAs<FillKernel>(baselineTwins().at(eraseKernel(v.kernel))));
                for (FillKernel k : ks) {
                    const std::string fault = sweepOne(
                        [&](std::uint8_t* d, int dp, const std::uint8_t*, int, const std::uint8_t*, int) {
                            k(d, dp, width, height, 0x5C);
                        },
                        width, height, 7);
                    ASSERT_EQ(fault, "") << "fill priority " << v.priority << " " << width << "x" << height;
                }
            }
            for (const KernelVariant<CopyKernel>& v : f.copyVariants().variants()) {
                if (!accepts(v.constraint, query)) continue;
                std::vector<CopyKernel> ks{v.kernel};
                if (baselineTwins().count(eraseKernel(v.kernel)))
                    ks.push_back(kernelAs<CopyKernel>(baselineTwins().at(eraseKernel(v.kernel))));
                for (CopyKernel k : ks) {
                    const std::string fault = sweepOne(
                        [&](std::uint8_t* d, int dp, const std::uint8_t* s, int sp, const std::uint8_t*, int) {
                            k(d, dp, s, sp, width, height);
                        },
                        width, height, 9);
                    ASSERT_EQ(fault, "") << "copy priority " << v.priority << " " << width << "x" << height;
                }
            }
        }
    }
}

} // namespace
} // namespace om
