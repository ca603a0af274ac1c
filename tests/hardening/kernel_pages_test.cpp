// Every filter's kernels, run on rectangles that start or end against an inaccessible
// page, for the destination and for every source: a read or write outside a rectangle
// crashes the test. Each filter is built as if the host reported every processor
// feature, once under each instruction-set cap the processor runs, so that every
// implementation of the rules it picks is swept. Each run's result must also equal
// the same kernel's result on an ordinary buffer with another pitch and guard bytes.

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
#include "tests/support/implementations.h"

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
    void run(int plane, const Plane& dst, const SourcePlane& s1, const SourcePlane& s2)
    {
        const SourcePlane none;
        if (plane == 0) this->processY(dst, s1, s2, none);
        else if (plane == 1) this->processU(dst, s1, s2, none);
        else this->processV(dst, s1, s2, none);
    }
};

class Subject {
public:
    virtual ~Subject() = default;
    virtual const Filter& filter() const = 0;
    // On a fresh copy of the filter, so that per-instance state (motion's scene
    // decision, hysteresis's map) never carries from one run to the next.
    virtual void run(int plane, const Plane& dst, const SourcePlane& s1, const SourcePlane& s2) const = 0;
};

template <class F>
class SubjectOf : public Subject {
public:
    explicit SubjectOf(const Parameters& p) : prototype_(p) {}
    const Filter& filter() const override { return prototype_; }
    void run(int plane, const Plane& dst, const SourcePlane& s1, const SourcePlane& s2) const override
    {
        Probe<F> copy(prototype_);
        copy.run(plane, dst, s1, s2);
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
    for (int cap = 0; cap <= static_cast<int>(cpu::widest()); ++cap) {
        const cpu::ScopedCap limit(static_cast<InstructionSet>(cap));
        const char* set = nameOf(static_cast<InstructionSet>(cap));
        for (const Config& c : configs()) {
            for (int width : widths) {
                for (int height : heights) {
                    const std::unique_ptr<Subject> subject = c.make(env, width, height);
                    ASSERT_EQ(subject->filter().errorText(), "") << c.name;
                    for (int plane = 0; plane < 3; ++plane) {
                        const Region r = subject->filter().region(plane);
                        ASSERT_EQ(r.width, plane == 0 ? width : width / 2) << c.name;
                        const Runner run = [&](std::uint8_t* d, int dp, const std::uint8_t* a, int ap,
                                               const std::uint8_t* b, int bp) {
                            subject->run(plane, Plane{d, dp}, SourcePlane{a, ap}, SourcePlane{b, bp});
                        };
                        const std::string fault = sweepOne(run, r.width, r.height, static_cast<std::uint32_t>(runs));
                        ASSERT_EQ(fault, "") << c.name << ", up to " << set << ", plane " << plane << ", " << r.width
                                             << "x" << r.height;
                        ++runs;
                    }
                }
            }
        }
    }
    std::printf("%d runs\n", runs);
    EXPECT_GT(runs, 1000);
}

TEST(KernelPages, FillAndCopyStayInsideTheirRectangles)
{
    for (const auto& named : test::implementations(kernels::fillCopyTable)) {
        const char* set = named.name;
        const kernels::FillCopyImplementation* impl = named.implementation; // captured below
        for (int width : {0, 1, 5, 8, 16, 24, 64, 72, 136, 200}) {
            if (width % impl->fill.widthMultiple != 0) continue;
            for (int height : {0, 1, 3}) {
                std::string fault = sweepOne(
                    [&](std::uint8_t* d, int dp, const std::uint8_t*, int, const std::uint8_t*, int) {
                        impl->fill.kernel(d, dp, width, height, 0x5C);
                    },
                    width, height, 7);
                ASSERT_EQ(fault, "") << set << " fill " << width << "x" << height;
                fault = sweepOne(
                    [&](std::uint8_t* d, int dp, const std::uint8_t* src, int sp, const std::uint8_t*, int) {
                        impl->copy.kernel(d, dp, src, sp, width, height);
                    },
                    width, height, 9);
                ASSERT_EQ(fault, "") << set << " copy " << width << "x" << height;
            }
        }
    }
}

} // namespace
} // namespace om
