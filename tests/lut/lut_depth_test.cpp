// om_lut and om_lutxy past 8 bits: the tables and programs the filters build, in the
// 8-bit scale and in the clip's own, and the planes they write.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "expression/program.h"
#include "expression/token.h"
#include "filters/lut/lut.h"
#include "filters/lut/lutxy.h"
#include "filters/lut/plane_expressions.h"
#include "framework/parameters.h"
#include "kernels/cpu_features.h"

namespace om {
namespace {

// Bound as the host binds a call of F on a 4:2:0 clip of that depth giving these
// named arguments of F's own, every plane processed unless `modes` says otherwise.
template <class F>
Parameters deepCall(int bits, bool clipScale, const std::map<std::string, std::string>& given,
                    std::array<int, 3> modes = {3, 3, 3}, CpuFlags cpuFlags = 0, int width = 64, int height = 48)
{
    Parameters p;
    for (const Parameter& parameter : F::signature()) {
        const auto it = given.find(parameter.nameRef());
        p.ownParameters.push_back(
            bindParameter(parameter, it == given.end() ? Argument{} : Argument::ofString(it->second.c_str())));
    }
    p.clipScale = clipScale;
    p.modeY = ParamValue::ofPlaneMode(planeModeFromScript(modes[0]));
    p.modeU = ParamValue::ofPlaneMode(planeModeFromScript(modes[1]));
    p.modeV = ParamValue::ofPlaneMode(planeModeFromScript(modes[2]));
    p.offX = ParamValue::ofInt(0);
    p.offY = ParamValue::ofInt(0);
    p.w = ParamValue::ofInt(-1);
    p.h = ParamValue::ofInt(-1);
    p.cpuFlags = ParamValue::ofInt(static_cast<std::int32_t>(cpuFlags));
    p.firstClip = ClipInfo{width, height, 1, bits > 8 ? SampleType::U16 : SampleType::U8, bits, 1, 1, 3};
    return p;
}

std::uint16_t entry(const SharedTable& table, std::size_t i)
{
    std::uint16_t v;
    std::memcpy(&v, table.data() + 2 * i, 2);
    return v;
}

// The rule written out: x in the 8-bit scale (or the clip's own), the result back,
// rounded half up and limited to 0..M.
int expectedSample(const std::function<double(double)>& f, int bits, bool own, int sample)
{
    const double m = (1 << bits) - 1;
    const double r = f(own ? sample : sample * 255.0 / m);
    const double v = own ? r : r * m / 255.0;
    if (!(v > 0)) return 0;
    return static_cast<int>(std::floor(std::min(v, m) + 0.5));
}

struct ExpressionCase {
    const char* text;
    std::function<double(double)> f; // of x, in the scale in use
};

TEST(LutDepth, TablesFollowTheScale)
{
    // "range_max" is the top of the scale in use, so an expression written with it
    // means the same in both scales.
    const auto rangeMaxCases = [](double top) {
        return std::vector<ExpressionCase>{
            {"range_max x -", [top](double x) { return top - x; }},
            {"x range_max / 0.5 ^ range_max *", [top](double x) { return std::sqrt(x / top) * top; }},
        };
    };
    for (int bits : {10, 12, 14, 16}) {
        for (bool own : {false, true}) {
            const double top = own ? (1 << bits) - 1 : 255;
            std::vector<ExpressionCase> cases = rangeMaxCases(top);
            cases.push_back({"x", [](double x) { return x; }});
            cases.push_back({"x 2 /", [](double x) { return x / 2; }});
            cases.push_back({"x 100 - 3 *", [](double x) { return (x - 100) * 3; }});
            cases.push_back({"x 128 > 255 0 ?", [](double x) { return x > 128 ? 255 : 0; }});
            cases.push_back({"bitdepth", [bits](double) { return bits; }});
            for (const ExpressionCase& c : cases) {
                SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(bits) + (own ? " bits, own scale" : " bits"));
                const Lut filter(deepCall<Lut>(bits, own, {{"expr", c.text}}, {3, 1, 1}));
                ASSERT_EQ("", filter.errorText());
                const SharedTable& table = filter.table(0);
                ASSERT_EQ(table.size(), 65536u * 2);
                const int m = (1 << bits) - 1;
                for (int s = 0; s <= m; ++s) ASSERT_EQ(entry(table, s), expectedSample(c.f, bits, own, s)) << s;
                // A sample above the depth reads as the maximum.
                for (int s : {m + 1, 40000, 65535}) {
                    if (s > m && s < 65536) {
                        ASSERT_EQ(entry(table, s), entry(table, m)) << s;
                    }
                }
            }
        }
    }
}

// Content made as 8-bit content converted up (8-bit samples times 257 at 16 bits,
// round(k M / 255) deeper) gives the 8-bit table converted the same way: exactly at
// 16 bits for expressions that map integers to integers, within one 8-bit step
// (M / 255) for the others and at the other depths.
TEST(LutDepth, EightBitContentGivesTheEightBitTableScaled)
{
    const struct {
        const char* text;
        bool integral;
    } cases[] = {
        {"255 x -", true},
        {"x 128 > 255 0 ?", true},
        {"x 3 % 80 *", true},
        {"x 2 * 40 -", true},
        {"x 2 /", false},
        {"x x * 255 /", false},
        {"x pi * 255 / sin 255 *", false},
    };
    for (const auto& c : cases) {
        const Lut eight(deepCall<Lut>(8, false, {{"expr", c.text}}, {3, 1, 1}));
        for (int bits : {10, 12, 14, 16}) {
            SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(bits));
            const Lut deep(deepCall<Lut>(bits, false, {{"expr", c.text}}, {3, 1, 1}));
            const int m = (1 << bits) - 1;
            const auto up = [m](int k) { return static_cast<int>(std::lround(k * m / 255.0)); };
            for (int k = 0; k < 256; ++k) {
                const int want = up(eight.table(0)[k]), got = entry(deep.table(0), up(k));
                if (bits == 16 && c.integral) {
                    ASSERT_EQ(got, want) << k;
                } else if (c.integral && std::string(c.text).find('>') != std::string::npos) {
                    // A level meets a sample that reads slightly off its 8-bit value
                    // (128.12 at 10 bits): the outcome may flip there, nowhere else.
                    if (k != 128) {
                        ASSERT_EQ(got, want) << k;
                    }
                } else {
                    ASSERT_LE(std::abs(got - want), m / 255.0) << k;
                }
            }
        }
    }
}

TEST(LutDepth, TablesAreSharedPerDepthAndScale)
{
    const Lut a(deepCall<Lut>(16, false, {{"expr", "x 3 *"}}));
    const Lut b(deepCall<Lut>(16, false, {{"yExpr", "x 3 *"}}, {3, 1, 1}));
    const Lut own(deepCall<Lut>(16, true, {{"expr", "x 3 *"}}, {3, 1, 1}));
    const Lut ten(deepCall<Lut>(10, false, {{"expr", "x 3 *"}}, {3, 1, 1}));
    const Lut eight(deepCall<Lut>(8, false, {{"expr", "x 3 *"}}, {3, 1, 1}));
    const Lut eightOwn(deepCall<Lut>(8, true, {{"expr", "x 3 *"}}, {3, 1, 1}));
    EXPECT_TRUE(a.table(0).sameAs(a.table(2)));
    EXPECT_TRUE(a.table(0).sameAs(b.table(0)));
    EXPECT_FALSE(a.table(0).sameAs(own.table(0)));
    EXPECT_FALSE(a.table(0).sameAs(ten.table(0)));
    EXPECT_EQ(eight.table(0).size(), 256u);
    EXPECT_TRUE(eight.table(0).sameAs(eightOwn.table(0))) << "at 8 bits both scales are one";
    EXPECT_EQ(entry(a.table(0), 257 * 20), 257 * 60);
    EXPECT_EQ(entry(own.table(0), 257 * 20), 257 * 60);
    EXPECT_EQ(entry(own.table(0), 1000), 3000);
    EXPECT_EQ(entry(a.table(0), 1000), 3000);
}

TEST(LutDepth, GreyscaleClipsBuildNoChromaTables)
{
    Parameters lutCall = deepCall<Lut>(16, false, {{"uExpr", "x 2 *"}});
    Parameters lutxyCall = deepCall<Lutxy>(10, false, {{"uExpr", "x y *"}, {"vExpr", "x y -"}});
    lutCall.firstClip.planeCount = lutxyCall.firstClip.planeCount = 1;
    const Lut lut(lutCall);
    const Lutxy lutxy(lutxyCall);
    for (int plane = 1; plane < 3; ++plane) {
        EXPECT_TRUE(lut.table(plane).empty()) << plane;
        EXPECT_TRUE(lutxy.table(plane).empty()) << plane;
    }
    EXPECT_EQ(lut.table(0).size(), 2 * 65536u);
    EXPECT_EQ(lutxy.table(0).size(), 2 * Lutxy::deepTableSize);
}

// ------------------------------------------------------------ frames of 16-bit samples

// A 4:2:0 frame of 16-bit samples, each plane with a pitch wider than its row.
struct Frame16 {
    int width, height;
    std::vector<std::uint16_t> planes[3];
    int pitch(int p) const { return (p == 0 ? width : width / 2) + 8; } // in samples
    int planeWidth(int p) const { return p == 0 ? width : width / 2; }
    int planeHeight(int p) const { return p == 0 ? height : height / 2; }
    std::uint16_t& at(int p, int x, int y) { return planes[p][static_cast<std::size_t>(y) * pitch(p) + x]; }

    Frame16(int w, int h, const std::function<int(int p, int x, int y)>& sample) : width(w), height(h)
    {
        for (int p = 0; p < 3; ++p) {
            planes[p].assign(static_cast<std::size_t>(pitch(p)) * planeHeight(p), 0xBEEF);
            for (int y = 0; y < planeHeight(p); ++y)
                for (int x = 0; x < planeWidth(p); ++x) at(p, x, y) = static_cast<std::uint16_t>(sample(p, x, y));
        }
    }
    FramePlanes write()
    {
        FramePlanes f;
        for (int p = 0; p < 3; ++p) f.planes[p] = {reinterpret_cast<std::uint8_t*>(planes[p].data()), 2 * pitch(p)};
        return f;
    }
    SourceFramePlanes read() const
    {
        SourceFramePlanes f;
        for (int p = 0; p < 3; ++p)
            f.planes[p] = {reinterpret_cast<const std::uint8_t*>(planes[p].data()), 2 * pitch(p)};
        return f;
    }
};

// Every sample of every plane, as the rule computes it from the two frames' samples.
void expectPlanes(Frame16& out, const Frame16& first, const Frame16& second,
                  const std::function<int(int p, int a, int b)>& rule)
{
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < out.planeHeight(p); ++y) {
            for (int x = 0; x < out.planeWidth(p); ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * out.pitch(p) + x;
                ASSERT_EQ(out.planes[p][i], rule(p, first.planes[p][i], second.planes[p][i]))
                    << "plane " << p << " at " << x << "," << y;
            }
            for (int x = out.planeWidth(p); x < out.pitch(p); ++x)
                ASSERT_EQ(out.at(p, x, y), 0xBEEF) << "past the row, plane " << p;
        }
    }
}

TEST(LutDepth, LutWritesDeepPlanes)
{
    std::mt19937 random(4);
    for (int bits : {10, 16}) {
        const int m = (1 << bits) - 1;
        const Frame16 input(64, 48, [&](int, int, int) { return static_cast<int>(random() % (m + 1)); });
        Frame16 frame = input;
        Lut filter(deepCall<Lut>(bits, false, {{"yExpr", "255 x -"}, {"uExpr", "x 2 *"}}, {3, 3, 1}));
        ASSERT_EQ("", filter.errorText());
        filter.processPlanes(frame.write(), input.read(), {}, {});
        expectPlanes(frame, input, input, [&](int p, int a, int) { return p == 0 ? m - a : p == 1 ? std::min(2 * a, m) : a; });
    }
}

// Up to 10 bits om_lutxy reads a table of every pair, deeper it runs the compiled
// program: at 10 bits the program gives the table's entry for every pair, in both
// scales, for expressions with non-integral values, functions and remainders.
TEST(LutxyDepth, TheProgramGivesTheTablesSamplesForEveryPair)
{
    const struct {
        const char* text;
        bool own;
    } cases[] = {
        {"x y + 2 /", false},
        {"x y - abs 3 * x 0.5 ^ +", false},
        {"x pi * 255 / sin y * y x % +", false},
        {"x y > range_max x y * range_max / ?", true},
    };
    // Row d of the first plane holds d, and the second plane's samples count the
    // columns: the planes meet every pair once.
    constexpr int side = 1024;
    std::vector<std::uint16_t> first(side * side), second(side * side);
    for (int i = 0; i < side * side; ++i) first[i] = static_cast<std::uint16_t>(i / side), second[i] = static_cast<std::uint16_t>(i % side);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Lutxy filter(deepCall<Lutxy>(10, c.own, {{"expr", c.text}}, {3, 1, 1}));
        ASSERT_EQ("", filter.errorText());
        ASSERT_EQ(filter.program(0), nullptr);
        ASSERT_EQ(filter.table(0).size(), 2 * Lutxy::deepTableSize);
        const SampleScale scale{10, c.own};
        Tokenizer tokenizer = planeTokenizer(scale, true);
        const std::optional<Expression> expression = compilePlaneExpression(tokenizer, c.text);
        ASSERT_TRUE(expression);
        const Program program(*expression);
        for (const bool avx2 : {false, cpu::widest() == InstructionSet::Avx2}) {
            std::vector<std::uint16_t> out = first;
            program.mapPlane(reinterpret_cast<std::uint8_t*>(out.data()), 2 * side,
                             reinterpret_cast<const std::uint8_t*>(second.data()), 2 * side, side, side, scale, avx2);
            for (int i = 0; i < side * side; ++i)
                ASSERT_EQ(out[i], entry(filter.table(0), i)) << "x " << i / side << " y " << i % side << (avx2 ? " AVX2" : "");
        }
    }
}

int expectedPair(const std::function<double(double, double)>& f, int bits, bool own, int a, int b)
{
    const double m = (1 << bits) - 1;
    const double r = own ? f(a, b) : f(a * 255.0 / m, b * 255.0 / m);
    const double v = own ? r : r * m / 255.0;
    if (!(v > 0)) return 0;
    return static_cast<int>(std::floor(std::min(v, m) + 0.5));
}

TEST(LutxyDepth, WritesDeepPlanes)
{
    std::mt19937 random(8);
    // Without processor features, and with every one (the program's AVX2 loops where
    // the processor runs them; the 10-bit table is read alike either way).
    for (const CpuFlags flags : {CpuFlags{0}, CpuFlags{CpuMmx | CpuIsse | CpuSse2}}) {
        for (int bits : {10, 12, 16}) {
            if (flags && bits == 10) continue;
            for (bool own : {false, true}) {
                SCOPED_TRACE(std::to_string(bits) + (own ? " bits, own scale" : " bits") + (flags ? ", features" : ""));
                const int m = (1 << bits) - 1;
                const auto any = [&](int, int, int) { return static_cast<int>(random() % (m + 1)); };
                const Frame16 input(64, 48, any), other(64, 48, any);
                Frame16 frame = input;
                Lutxy filter(deepCall<Lutxy>(bits, own, {{"yExpr", "x y - abs 2 * 10 +"}, {"uExpr", "x y + range_max / bitdepth *"}},
                                             {3, 3, 1}, flags));
                ASSERT_EQ("", filter.errorText());
                EXPECT_EQ(filter.program(0) != nullptr, bits > 10);
                EXPECT_EQ(filter.table(0).empty(), bits > 10);
                filter.processPlanes(frame.write(), other.read(), {}, {});
                const double top = own ? m : 255;
                expectPlanes(frame, input, other, [&](int p, int a, int b) {
                    if (p == 2) return a;
                    if (p == 0) return expectedPair([](double x, double y) { return std::abs(x - y) * 2 + 10; }, bits, own, a, b);
                    return expectedPair([&](double x, double y) { return (x + y) / top * bits; }, bits, own, a, b);
                });
            }
        }
    }
}

// Two clips of 8-bit content times 257 give the 8-bit table's entries times 257,
// exactly where the expression maps integers to integers, else within one step.
TEST(LutxyDepth, EightBitContentAt16Bits)
{
    std::mt19937 random(12);
    const auto any8 = [&](int, int, int) { return static_cast<int>(random() % 256) * 257; };
    const Frame16 input(64, 48, any8), other(64, 48, any8);
    for (const char* text : {"x y -", "x y > x y ?", "x 4 % y *", "x y + 2 /", "x y * 255 /"}) {
        SCOPED_TRACE(text);
        const bool integral = std::string(text).find('/') == std::string::npos;
        const Lutxy eight(deepCall<Lutxy>(8, false, {{"expr", text}}, {3, 1, 1}));
        Lutxy deep(deepCall<Lutxy>(16, false, {{"expr", text}}, {3, 1, 1}));
        Frame16 frame = input;
        deep.processPlanes(frame.write(), other.read(), {}, {});
        for (std::size_t i = 0; i < frame.planes[0].size(); ++i) {
            if (i % frame.pitch(0) >= 64u) continue;
            const int want = eight.table(0)[input.planes[0][i] / 257 * 256 + other.planes[0][i] / 257] * 257;
            if (integral) {
                ASSERT_EQ(frame.planes[0][i], want) << i;
            } else {
                ASSERT_LE(std::abs(frame.planes[0][i] - want), 257) << i;
            }
        }
    }
}

} // namespace
} // namespace om
