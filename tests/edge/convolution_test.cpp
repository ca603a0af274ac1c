// om_convolution: coefficient reading, both modes against a direct evaluation of the
// sums, the examples that pin the rules down, and the memory the kernels may touch.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "expression/token.h"
#include "filters/edge/convolution.h"
#include "frameserver/env/environment.h"
#include "host/error.h"
#include "kernels/cpu_features.h"
#include "kernels/edge/convolution.h"
#include "tests/support/implementations.h"
#include "tests/support/clips.h"
#include "tests/support/sweep.h"

namespace om {
namespace {

using test::PlaneImage;
namespace rows = kernels::convolution;

int clampIndex(int i, int n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

// The sums taken straight from their definition, one output sample at a time, with
// no ring and no padding. Integer sums wrap modulo 2^32.
PlaneImage referenceInt(const PlaneImage& s, const std::vector<std::int32_t>& h, const std::vector<std::int32_t>& v)
{
    const int hc = static_cast<int>(h.size()), vc = static_cast<int>(v.size());
    std::uint32_t hs = 0, vs = 0;
    for (std::int32_t c : h) hs += static_cast<std::uint32_t>(c);
    for (std::int32_t c : v) vs += static_cast<std::uint32_t>(c);
    const std::int64_t d = static_cast<std::int32_t>(hs * vs);
    return test::makePlane(s.width, s.height, [&](int x, int y) {
        std::uint32_t a = 0;
        for (int i = 0; i < vc; ++i) {
            const int r = clampIndex(y - vc / 2 + i, s.height);
            std::uint32_t f = 0;
            for (int k = 0; k < hc; ++k)
                f += static_cast<std::uint32_t>(h[k]) * s.at(clampIndex(x - hc / 2 + k, s.width), r);
            a += static_cast<std::uint32_t>(v[i]) * f;
        }
        const std::int64_t q = d == 0 ? static_cast<std::int32_t>(a) : static_cast<std::int32_t>(a) / d;
        return static_cast<std::uint8_t>(q < 0 ? 0 : q > 255 ? 255 : q);
    });
}

PlaneImage referenceFloat(const PlaneImage& s, const std::vector<float>& h, const std::vector<float>& v)
{
    const int hc = static_cast<int>(h.size()), vc = static_cast<int>(v.size());
    double df = 0;
    for (float a : v)
        for (float b : h) df += static_cast<double>(a) * b;
    const double reciprocal = 1.0 / static_cast<double>(static_cast<float>(df));
    return test::makePlane(s.width, s.height, [&](int x, int y) {
        double a = 0;
        for (int i = 0; i < vc; ++i) {
            const int r = clampIndex(y - vc / 2 + i, s.height);
            double f = 0;
            for (int k = 0; k < hc; ++k) f += static_cast<double>(h[k]) * s.at(clampIndex(x - hc / 2 + k, s.width), r);
            a += static_cast<double>(v[i]) * static_cast<double>(static_cast<float>(f));
        }
        return toByte(a * reciprocal);
    });
}

// ---- the filter through the host ------------------------------------------------

struct ConvolutionFilter : ::testing::Test {
    server::Environment env;
    void SetUp() override { test::registerFilter<Convolution>(env); }

    PClip clipOf(const PlaneImage& y)
    {
        const PlaneImage c = test::makePlane(y.width / 2, y.height / 2, [](int x, int r) { return std::uint8_t(x + r); });
        return test::clipOfFrames(y.width, y.height, {test::makeFrame(env, y, c, c)});
    }
    PlaneImage luma(const PlaneImage& y, const std::string& h, const std::string& v,
                    std::vector<std::pair<std::string, AVSValue>> named = {})
    {
        named.push_back({"horizontal", AVSValue(h.c_str())});
        named.push_back({"vertical", AVSValue(v.c_str())});
        return test::planeOf(test::frameOf(env.call("om_convolution", {AVSValue(clipOf(y))}, named), 0, env), 0);
    }
    Convolution build(const std::string& h, const std::string& v)
    {
        const Signature s = Convolution::signature();
        std::vector<AVSValue> args(s.size());
        args[0] = AVSValue(clipOf(test::randomPlane(16, 16, 1)));
        args[1] = AVSValue(h.c_str());
        args[2] = AVSValue(v.c_str());
        return Convolution(bindArguments(AVSValue(args.data(), static_cast<int>(args.size())), s, &env));
    }
};

// One sample of `value` at (cx, cy) in a field of 0.
PlaneImage spot(int w, int h, int cx, int cy, int value)
{
    return test::makePlane(w, h, [&](int x, int y) { return std::uint8_t(x == cx && y == cy ? value : 0); });
}

// Expected output of a spot: `value` where the picture has a digit d (value d), 0 elsewhere.
void expectSpotResult(const PlaneImage& out, int left, int top, const std::vector<std::vector<int>>& picture,
                      const char* what)
{
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const int px = x - left, py = y - top;
            const bool inside = py >= 0 && py < static_cast<int>(picture.size()) && px >= 0 &&
                                px < static_cast<int>(picture[py].size());
            ASSERT_EQ(out.at(x, y), inside ? picture[py][px] : 0) << what << " at " << x << "," << y;
        }
}

TEST_F(ConvolutionFilter, WindowsAndRounding)
{
    // 14 / 9 is 1.56: rounded down in integer mode, half up in floating point.
    const PlaneImage s14 = spot(12, 8, 5, 3, 14);
    expectSpotResult(luma(s14, "1 1 1", "1 1 1"), 4, 2, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, "box");
    expectSpotResult(luma(s14, "1 1 1.", "1 1 1"), 4, 2, {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, "box, point");
    // A lone "." is a fourth coefficient 0: the window reaches x - 2 to x + 1.
    expectSpotResult(luma(s14, "1 1 1 .", "1 1 1"), 5, 2, {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, "lone point");
    expectSpotResult(luma(spot(12, 8, 5, 3, 160), "1 2 1", "1 2 1"), 4, 2, {{10, 20, 10}, {20, 40, 20}, {10, 20, 10}},
                     "binomial");
    expectSpotResult(luma(s14, "-1 -1 -1", "1 1 1"), 4, 2, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, "negative normaliser");
    expectSpotResult(luma(s14, "-1 -1 -1", "-2 -2 -2"), 4, 2, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, "both negative");
    // The defaults are the box blur.
    const PlaneImage r = test::randomPlane(24, 10, 7);
    EXPECT_EQ(test::planeOf(test::frameOf(env.call("om_convolution", {AVSValue(clipOf(r))}), 0, env), 0),
              luma(r, "1 1 1", "1 1 1"));
}

TEST_F(ConvolutionFilter, ShortWindowsAtTheEdges)
{
    const PlaneImage s = test::randomPlane(20, 10, 3);
    EXPECT_EQ(luma(s, "1", "1"), s);
    // Even counts reach one sample further left (up) than right (down).
    EXPECT_EQ(luma(s, "1 1", "1"),
              test::makePlane(20, 10, [&](int x, int y) { return std::uint8_t((s.at(x ? x - 1 : 0, y) + s.at(x, y)) / 2); }));
    EXPECT_EQ(luma(s, "1", "1 1"),
              test::makePlane(20, 10, [&](int x, int y) { return std::uint8_t((s.at(x, y ? y - 1 : 0) + s.at(x, y)) / 2); }));
}

TEST_F(ConvolutionFilter, ZeroNormalisers)
{
    // Right columns against left ones over three rows.
    const PlaneImage s = test::randomPlane(16, 8, 5);
    const auto difference = [&](int x, int y) {
        int a = 0;
        for (int r = y - 1; r <= y + 1; ++r) {
            const int row = clampIndex(r, s.height);
            a += s.at(clampIndex(x + 1, s.width), row) - s.at(clampIndex(x - 1, s.width), row);
        }
        return a;
    };
    // Floating point follows IEEE arithmetic: the reciprocal is infinite.
    EXPECT_EQ(luma(s, "-1 0 1.", "1 1 1"),
              test::makePlane(16, 8, [&](int x, int y) { return std::uint8_t(difference(x, y) > 0 ? 255 : 0); }));
    // Integer mode does not normalise: the raw response, limited to 0..255.
    EXPECT_EQ(luma(s, "-1 0 1", "1 1 1"), test::makePlane(16, 8, [&](int x, int y) {
                  return std::uint8_t(std::clamp(difference(x, y), 0, 255));
              }));
}

TEST_F(ConvolutionFilter, CoefficientReading)
{
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* text;
        std::vector<std::int32_t> expected;
    } integerCases[] = {
        {"1 2 1", {1, 2, 1}},
        {"   3    -4  ", {3, -4}},
        {"5e-1 -5e-1 25e-1 -15e-1", {1, 0, 3, -1}}, // halves go up
        {"3abc X == < - ^", {3, 0, 1, -1, 0, 1}},    // numeric prefix, unknown word, operators on 0, 0, 0
        {"/ %", {0, 0}},                             // not-a-number reads as 0
        {"1e10 -1e10 2147483647 -2147483648", {top, bottom, top, bottom}},
    };
    for (const Case& c : integerCases) {
        const Convolution f = build(c.text, "1");
        ASSERT_TRUE(f.errorText().empty()) << c.text;
        EXPECT_FALSE(f.floatingPoint()) << c.text;
        EXPECT_EQ(f.integerHorizontal(), c.expected) << c.text;
    }

    const Convolution f = build("0.25 1e39 -1e39 / 1.5e-46", "2");
    ASSERT_TRUE(f.floatingPoint()) << "a point in one list switches both";
    ASSERT_EQ(f.floatHorizontal().size(), 5u);
    EXPECT_EQ(f.floatHorizontal()[0], 0.25f);
    EXPECT_EQ(f.floatHorizontal()[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(f.floatHorizontal()[2], -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(f.floatHorizontal()[3]));
    EXPECT_EQ(f.floatHorizontal()[4], 0.0f);
    EXPECT_EQ(f.floatVertical(), std::vector<float>{2.0f});
}

TEST_F(ConvolutionFilter, AListWithoutWordsIsRefused)
{
    for (const char* name : {"horizontal", "vertical"})
        for (const char* text : {"", "    "}) {
            try {
                env.call("om_convolution", {AVSValue(clipOf(test::randomPlane(8, 8, 1)))}, {{name, AVSValue(text)}});
                FAIL() << name << " '" << text << "' was accepted";
            } catch (const AvisynthError& e) {
                EXPECT_EQ(std::string(e.msg), std::string("om_convolution : \"") + name +
                                                     "\" has no coefficients; give one or more numbers separated "
                                                     "by spaces, such as \"1 2 1\"");
            }
        }
}

TEST_F(ConvolutionFilter, OutOfRangeAndNotANumberCoefficientsAreDefined)
{
    const PlaneImage s = test::randomPlane(18, 6, 11);
    struct Case {
        const char* h;
        const char* v;
    } integerCases[] = {
        {"2147483647 2147483647 1", "1 1 1"}, // sums and the normaliser wrap
        {"1e12 1", "-3e12 5"},                // coefficients limited to 32 bits
        {"65536 1", "65536"},                 // a normaliser that wraps to 0
        {"-2147483648 1", "-1"},
    };
    for (const Case& c : integerCases) {
        const Convolution f = build(c.h, c.v);
        EXPECT_EQ(luma(s, c.h, c.v), referenceInt(s, f.integerHorizontal(), f.integerVertical())) << c.h << " / " << c.v;
    }
    // Not-a-number spreads to every sum the coefficient touches: 0.
    const PlaneImage zero{18, 6, std::vector<std::uint8_t>(18 * 6, 0)};
    EXPECT_EQ(luma(s, "1 / 1.", "1"), zero);
    EXPECT_EQ(luma(s, "1e38 1e38 1.", "1e38"), referenceFloat(s, build("1e38 1e38 1.", "1e38").floatHorizontal(),
                                                               build("1e38 1e38 1.", "1e38").floatVertical()));
}

TEST_F(ConvolutionFilter, InstancesOfDifferentSizesStayApart)
{
    const PlaneImage a = test::randomPlane(64, 20, 1), b = test::randomPlane(30, 44, 2);
    const AVSValue fa = env.call("om_convolution", {AVSValue(clipOf(a))},
                                 {{"horizontal", "1 2 3 2 1"}, {"vertical", "1 -2 9 -2 1 1 1"}, {"U", 3}, {"V", 3}});
    const AVSValue fb = env.call("om_convolution", {AVSValue(clipOf(b))}, {{"horizontal", "2 1."}, {"vertical", "1 1 1 1 1 1 1 1"}});
    const PlaneImage ea = referenceInt(a, {1, 2, 3, 2, 1}, {1, -2, 9, -2, 1, 1, 1});
    const PlaneImage eb = referenceFloat(b, {2, 1}, {1, 1, 1, 1, 1, 1, 1, 1});
    for (int round = 0; round < 2; ++round) {
        const PVideoFrame oa = test::frameOf(fa, 0, env);
        EXPECT_EQ(test::planeOf(oa, 0), ea);
        const PlaneImage ua = test::planeOf(oa, 1);
        EXPECT_EQ(ua, referenceInt(test::planeOf(clipOf(a)->GetFrame(0, &env), 1), {1, 2, 3, 2, 1}, {1, -2, 9, -2, 1, 1, 1}));
        EXPECT_EQ(test::planeOf(test::frameOf(fb, 0, env), 0), eb);
    }
}

// ---- the kernels, with every set of row operations the processor runs -----------------

struct RowSet {
    const char* name;
    const rows::RowOperations* ops;
};

std::vector<RowSet> rowSets()
{
    std::vector<RowSet> out;
    for (const auto& [set, impl] : test::implementations(rows::rowsTable)) out.push_back({set, impl});
    return out;
}

// Each route of the kernels: 16-bit sums with a shift, with a multiplier, through an
// accumulator row; 32-bit sums; floating point, short and long.
struct Coefficients {
    std::vector<std::int32_t> h, v;
    bool floatingPoint;
};
const Coefficients routes[] = {
    {{1, 2, 1}, {1, 2, 1}, false},
    {{1, 1, 1}, {1, 1, 1, 1, 1}, false},
    {{1, 4, 6, 4, 1, 0, 2}, {3, 1, 0, 1, 2, 1, 1, 1}, false},
    {{-1, -2, -1}, {1, 1}, false},
    {{-1, 3, -1}, {2, -1, 4, 1}, false},
    {{1, -2, 5, 7, -1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, false},
    {{1, 1, 1}, {1, 2, 1}, true},
    {{-1, 0, 1}, {1, 1, 1}, true},
    {{1, 2, 3, 4, 3, 2, 1}, {1, 2, 1, 2, 1, 2}, true},
};

// A route's lists as the kernels take them, with the floating-point plan made once: the
// plan only depends on the lists, and the sweeps run each route thousands of times.
struct PreparedRoute {
    const Coefficients* c;
    std::vector<float> fh, fv;
    FloatConvolutionPlan plan{};

    explicit PreparedRoute(const Coefficients& route) : c(&route), fh(route.h.begin(), route.h.end()), fv(route.v.begin(), route.v.end())
    {
        if (route.floatingPoint)
            plan = floatConvolutionPlan(fh.data(), fv.data(), static_cast<std::int32_t>(fh.size()),
                                        static_cast<std::int32_t>(fv.size()));
    }
};

void runRoute(const rows::RowOperations& ops, const PreparedRoute& r, std::uint8_t* dst, int dstPitch,
              const std::uint8_t* src, int srcPitch, int w, int h)
{
    const Coefficients& c = *r.c;
    const auto hc = static_cast<std::int32_t>(c.h.size()), vc = static_cast<std::int32_t>(c.v.size());
    if (c.floatingPoint)
        convolutionFloatWith(ops, dst, dstPitch, src, srcPitch, r.fh.data(), r.fv.data(), hc, vc, w, h, r.plan);
    else
        convolutionIntWith(ops, dst, dstPitch, src, srcPitch, c.h.data(), c.v.data(), hc, vc, w, h);
}

PlaneImage referenceOf(const Coefficients& c, const PlaneImage& s)
{
    if (!c.floatingPoint) return referenceInt(s, c.h, c.v);
    return referenceFloat(s, std::vector<float>(c.h.begin(), c.h.end()), std::vector<float>(c.v.begin(), c.v.end()));
}

TEST(ConvolutionKernels, SweepAgainstTheSums)
{
    const std::vector<RowSet> sets = rowSets();
    for (std::size_t route = 0; route < std::size(routes); ++route) {
        const PreparedRoute prepared(routes[route]);
        for (const test::SweepCase& c : test::sweepCases(1, {255})) {
            // Every set gets the same source: its sums are worked out once.
            const auto srcSeed = static_cast<std::uint32_t>(route * 7919 + c.width * 131 + c.height);
            PlaneImage expected;
            for (const RowSet& set : sets) {
                // Heights below the window's (planes smaller than it) come with the sweep.
                const test::GuardedPlane src(c.width, c.height, c.pitch + 3, (c.misalign + 1) % 8, srcSeed);
                test::GuardedPlane dst(c.width, c.height, c.pitch, c.misalign, 5);
                runRoute(*set.ops, prepared, dst.data(), dst.pitch(), src.data(), src.pitch(), c.width, c.height);
                ASSERT_TRUE(dst.guardsIntact()) << set.name << " route " << route << " " << c.describe();
                ASSERT_TRUE(src.guardsIntact());
                if (c.width > 0 && c.height > 0) {
                    if (expected.samples.empty()) expected = referenceOf(routes[route], src.image());
                    ASSERT_EQ(dst.image(), expected) << set.name << " route " << route << " " << c.describe();
                }
            }
        }
    }
}

TEST(ConvolutionKernels, PlanesAgainstProtectedPages)
{
    using P = test::ProtectedPlane::Placement;
    for (const RowSet& set : rowSets())
        for (const Coefficients& route : routes)
            for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {5, 3}, {64, 4}, {131, 2}})
                for (P at : {P::AtStart, P::AtEnd}) {
                    test::ProtectedPlane src(w, h, w, at), dst(w, h, w + 1, at);
                    runRoute(*set.ops, PreparedRoute(route), dst.data(), dst.pitch(), src.data(), src.pitch(), w, h);
                    PlaneImage in = test::makePlane(w, h, [&](int x, int y) { return src.data()[y * src.pitch() + x]; });
                    PlaneImage out = test::makePlane(w, h, [&](int x, int y) { return dst.data()[y * dst.pitch() + x]; });
                    ASSERT_EQ(out, referenceOf(route, in)) << set.name << " " << w << "x" << h;
                }
}

// Floating-point lists for each route of the float rows: 16-bit integer sums rounded by
// a shift or by a multiplier, exact sums rounded in single precision, exact sums rounded
// in double precision (too many values of A to check the single-precision step), a zero
// normaliser, and sums that are not exact in floats.
struct FloatRoute {
    std::vector<float> h, v;
    bool integer, exact, finalInFloat;
};
const FloatRoute floatRoutes[] = {
    {{0.25f, 0.5f, 0.25f}, {0.5f, 0.5f}, true, true, true},
    {{1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, true, true, true},
    {{1, 2, 1}, {1, 2, 1}, true, true, true},
    {{0.5f, 3, 0}, {1, 1, 1, 1, 1}, true, true, true},
    {{64, 64, 64}, {64, 64, 64, 64}, false, true, false},
    {{-0.5f, 0, 0.5f}, {1, 2, 1}, false, true, true},
    {{3, -1, 0.125f, 2, 1, 1, 1}, {1, 0.75f, 2, 1, 1, 1}, false, true, false},
    {{0, 0}, {1, 1}, false, true, true},
    {{0.1f, 0.8f, 0.1f}, {1, 1, 1}, false, false, false},
    {{1e6f, 1e6f}, {1, 1}, false, false, false},
};

TEST(ConvolutionKernels, FloatRowsAgreeWithTheDoubleSums)
{
    const std::vector<RowSet> sets = rowSets();
    for (const FloatRoute& route : floatRoutes) {
        const auto hc = static_cast<std::int32_t>(route.h.size()), vc = static_cast<std::int32_t>(route.v.size());
        // Each route takes the path it is meant to cover.
        const FloatConvolutionPlan plan = floatConvolutionPlan(route.h.data(), route.v.data(), hc, vc);
        ASSERT_EQ(plan.integerSums, route.integer) << route.h[0] << " " << route.h.size();
        ASSERT_EQ(plan.exact.usable, route.exact) << route.h[0];
        ASSERT_EQ(plan.exact.finalInFloat, route.finalInFloat) << route.h[0] << " " << route.h.size();
        // The lists of the integer route also through the float lanes they would take
        // without it.
        FloatConvolutionPlan inFloats = plan;
        inFloats.integerSums = false;
        for (const FloatConvolutionPlan* p : {&plan, static_cast<const FloatConvolutionPlan*>(&inFloats)}) {
            if (p == &inFloats && !plan.integerSums) continue;
            for (const test::SweepCase& c : test::sweepCases(1, {255})) {
                // Every set gets the same source: its sums are worked out once.
                PlaneImage expected;
                for (const RowSet& set : sets) {
                    const test::GuardedPlane src(c.width, c.height, c.pitch + 1, (c.misalign + 5) % 8,
                                                 static_cast<std::uint32_t>(c.width * 37 + c.height));
                    test::GuardedPlane dst(c.width, c.height, c.pitch, c.misalign, 9);
                    convolutionFloatWith(*set.ops, dst.data(), dst.pitch(), src.data(), src.pitch(), route.h.data(),
                                         route.v.data(), hc, vc, c.width, c.height, *p);
                    ASSERT_TRUE(dst.guardsIntact()) << set.name << " " << c.describe();
                    if (c.width > 0 && c.height > 0) {
                        if (expected.samples.empty()) expected = referenceFloat(src.image(), route.h, route.v);
                        ASSERT_EQ(dst.image(), expected) << set.name << " " << route.h[0] << " integer "
                                                         << p->integerSums << " " << c.describe();
                    }
                }
            }
        }
    }
}

TEST(ConvolutionKernels, ACornerSpotSpreadsInward)
{
    // Five coefficients each way on a 2-row plane: every row outside is the edge row.
    const PlaneImage s = spot(9, 2, 8, 1, 250);
    const std::vector<std::int32_t> h{1, 1, 1, 1, 1}, v{1, 1, 1, 1, 1};
    for (const RowSet& set : rowSets()) {
        test::GuardedPlane src(9, 2, 11, 0, 0), dst(9, 2, 9, 3, 0);
        src.load(s);
        convolutionIntWith(*set.ops, dst.data(), dst.pitch(), src.data(), src.pitch(), h.data(), v.data(), 5, 5, 9, 2);
        ASSERT_TRUE(dst.guardsIntact());
        // Row 1 stands in for the rows below it: it is read twice for output row 0 and
        // three times for row 1; column 8 likewise three, two and one times for
        // columns 8, 7 and 6.
        EXPECT_EQ(dst.image(), test::makePlane(9, 2, [](int x, int y) {
                      const int columns = x >= 6 ? x - 5 : 0, rows = y == 0 ? 2 : 3;
                      return std::uint8_t(250 * columns * rows / 25);
                  }));
    }
}

} // namespace
} // namespace om
