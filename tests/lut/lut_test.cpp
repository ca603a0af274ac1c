// om_lut and om_lutxy end to end through the host, and their kernels swept.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "expression/token.h"
#include "filters/lut/lut.h"
#include "filters/lut/lutxy.h"
#include "frameserver/env/environment.h"
#include "host/error.h"
#include "tests/support/clips.h"
#include "tests/support/debug_capture.h"
#include "tests/support/implementations.h"
#include "tests/support/sweep.h"
#include "kernels/lut/lut.h"

namespace om {
namespace {

using test::PlaneImage;
using Named = std::vector<std::pair<std::string, AVSValue>>;

// Fixture for the tests that go through the host. A test calls lut() or lutxy() with named
// arguments, gets frame 0 back and compares its planes with images computed from the source clips
// below. The clips are members, so the sources of a call can be read again afterwards for the
// expectation.
struct LutTest : ::testing::Test {
    // Declared before the clips because their initializers use it. Members are destroyed in
    // reverse order, so the clips release their references before the environment goes away.
    server::Environment env;
    // Luma holds every byte value twice; chroma has patterns of its own.
    PClip first = test::makeClip(env, 32, 16, 1, [](int, int p, int x, int y) {
        // Luma runs from 0 to 511 over the 32 x 16 frame and the cast wraps it at 256, so row 8
        // starts again at 0.
        return static_cast<std::uint8_t>(p == 0 ? y * 32 + x : 5 * x + 11 * y + 60 * p);
    });
    // Every (x, y) pair of luma values meets somewhere in a 256 x 256 frame.
    PClip pairsFirst = test::makeClip(env, 256, 256, 1, [](int, int p, int x, int y) {
        // The luma value is the row number here and the column number in pairsSecond. The sample
        // at row 200, column 100 therefore evaluates an expression with x = 200 and y = 100.
        return static_cast<std::uint8_t>(p == 0 ? y : x + y * p);
    });
    PClip pairsSecond = test::makeClip(env, 256, 256, 1, [](int, int p, int x, int y) {
        return static_cast<std::uint8_t>(p == 0 ? x : 3 * x + 7 * y + p);
    });

    // The member clips already exist when this runs. The filters must be registered before a test
    // calls them by name through env.call.
    void SetUp() override
    {
        test::registerFilter<Lut>(env);
        test::registerFilter<Lutxy>(env);
    }
    // Reads from the clip itself, not from a filter's output, so it supplies the unfiltered side
    // of a comparison.
    PlaneImage plane(const PClip& c, int p) { return test::planeOf(c->GetFrame(0, &env), p); }
    // A null input stands for the clip "first", so most callers give just the named arguments.
    PVideoFrame lut(const Named& named, PClip input = {})
    {
        return test::frameOf(env.call("om_lut", {AVSValue(input ? input : first)}, named), 0, env);
    }
    PVideoFrame lutxy(const Named& named)
    {
        return test::frameOf(env.call("om_lutxy", {AVSValue(pairsFirst), AVSValue(pairsSecond)}, named), 0, env);
    }
    // Gives the message of the error thrown while the filter is created. No frame is requested, so
    // an expression that was refused only when a frame is made would come back as "(no error)" and
    // fail the comparison.
    std::string errorOf(const char* function, const Named& named)
    {
        try {
            if (std::string(function) == "om_lut")
                env.call(function, {AVSValue(first)}, named);
            else
                env.call(function, {AVSValue(pairsFirst), AVSValue(pairsSecond)}, named);
        } catch (const AvisynthError& e) {
            return e.msg;
        }
        return "(no error)";
    }
};

// Applies f to every sample of the image.
PlaneImage mapped(PlaneImage image, const std::function<int(int)>& f)
{
    // The cast wraps modulo 256 and does not limit, so f has to return 0..255 itself. This is why
    // the expected functions below carry their own std::min and std::max.
    for (auto& s : image.samples) s = static_cast<std::uint8_t>(f(s));
    return image;
}

// The luma of "first" contains all 256 byte values, so comparing one frame checks the whole table
// of an expression.
TEST_F(LutTest, LutMapsEveryValueThroughItsExpression)
{
    const struct {
        const char* expr;
        // Gives the final byte, with rounding and limiting included. For the square root case, x =
        // 64 gives sqrt(64 / 255) * 255 = 127.75; adding 0.5 and truncating makes it 128.
        std::function<int(int)> expected;
    } cases[] = {
        {"x", [](int x) { return x; }},
        {"255 x -", [](int x) { return 255 - x; }},
        {"x 128 > 255 0 ?", [](int x) { return x > 128 ? 255 : 0; }},
        {"x 128 >", [](int x) { return x > 128 ? 1 : 0; }}, // false is -1, which becomes 0
        {"x 2 /", [](int x) { return (x + 1) / 2; }},        // round half up: 1 -> 1, 3 -> 2
        {"x 2 *", [](int x) { return std::min(2 * x, 255); }},
        {"x 100 -", [](int x) { return std::max(x - 100, 0); }},
        {"x y -", [](int x) { return x; }}, // no "y" in om_lut: it reads as 0
        {"x 0 /", [](int x) { return x == 0 ? 0 : 255; }}, // 0/0 is not a number, x/0 infinite
        {"x 255 / 0.5 ^ 255 *", [](int x) { return int(std::sqrt(x / 255.0) * 255 + 0.5); }},
        {"x pi * 255 / sin 255 *", [](int x) { return int(std::sin(x * 3.1415927 / 255) * 255 + 0.5); }},
    };
    // Lives across the whole loop, so a message from building or running any of the cases is still
    // there for the check at the end.
    test::DebugCapture capture;
    for (const auto& c : cases) {
        const PVideoFrame f = lut({{"expr", c.expr}});
        EXPECT_EQ(test::planeOf(f, 0), mapped(plane(first, 0), c.expected)) << c.expr;
        EXPECT_EQ(test::planeOf(f, 1), plane(first, 1)) << "U is left by default: " << c.expr;
        EXPECT_EQ(test::planeOf(f, 2), plane(first, 2)) << "V is left by default: " << c.expr;
    }
    EXPECT_TRUE(capture.messages().empty()) << "valid expressions build silently";
}

// For each plane the text is its own expression if one was given, else "expr", else the identity.
TEST_F(LutTest, PlaneExpressionsOverrideExprOnlyWhenGiven)
{
    auto invert = [](int x) { return 255 - x; };
    auto identity = [](int x) { return x; };
    auto doubled = [](int x) { return std::min(2 * x, 255); };
    const struct {
        Named named;
        std::function<int(int)> y, u, v;
    } cases[] = {
        {{{"yExpr", "x 2 *"}}, doubled, identity, identity},
        {{{"expr", "255 x -"}}, invert, invert, invert},
        // An explicit "x" is still the plane's own text, whatever "expr" says.
        {{{"expr", "255 x -"}, {"yExpr", "x"}}, identity, invert, invert},
        {{{"expr", "255 x -"}, {"uExpr", "x 2 *"}}, invert, doubled, invert},
        {{{"vExpr", "255 x -"}, {"expr", "x 2 *"}}, doubled, doubled, invert},
        // "expr" is never used when every plane has its own, so its validity does not matter.
        {{{"expr", "x x"}, {"yExpr", "x"}, {"uExpr", "x 2 *"}, {"vExpr", "255 x -"}}, identity, doubled, invert},
    };
    for (const auto& c : cases) {
        // Copied because the case is const and the plane modes still have to be added.
        Named named = c.named;
        // U and V are left untouched by default, so without mode 3 their expressions would have no
        // visible effect.
        named.push_back({"U", 3});
        named.push_back({"V", 3});
        const PVideoFrame f = lut(named);
        EXPECT_EQ(test::planeOf(f, 0), mapped(plane(first, 0), c.y));
        EXPECT_EQ(test::planeOf(f, 1), mapped(plane(first, 1), c.u));
        EXPECT_EQ(test::planeOf(f, 2), mapped(plane(first, 2), c.v));
    }
}

// Planes are checked in the order Y, U, V and the first bad one ends the construction. With "x x"
// for Y and "+" for V, the error names yExpr and V's fault is not reported.
TEST_F(LutTest, ErrorsNameTheFirstInvalidPlane)
{
    const struct {
        const char* function;
        Named named;
        const char* message;
        // When it is left null, the case checks the error text and the number of messages but not
        // the wording of the reason.
        const char* reason = nullptr; // on the debug output
    } cases[] = {
        {"om_lut", {{"yExpr", ""}}, "lut : invalid yExpr", "no values left on the stack"},
        {"om_lut", {{"expr", "x y"}}, "lut : invalid yExpr", "still some value on the stack"},
        {"om_lut", {{"yExpr", "x x"}, {"vExpr", "+"}}, "lut : invalid yExpr"},
        {"om_lut", {{"uExpr", "x +"}, {"vExpr", "+"}}, "lut : invalid uExpr"},
        {"om_lut", {{"expr", "x x"}, {"yExpr", "x"}, {"uExpr", "x"}}, "lut : invalid vExpr"},
        // Planes that are only left or filled still need a valid table.
        {"om_lut", {{"vExpr", "1 2 ?"}, {"V", 1}}, "lut : invalid vExpr"},
        {"om_lut", {{"uExpr", "   "}, {"U", -20}}, "lut : invalid uExpr"},
        {"om_lutxy", {{"expr", "x y"}}, "lutxy : invalid yExpr"},
        {"om_lutxy", {{"yExpr", "x y +"}, {"uExpr", "x y z"}, {"vExpr", "-"}}, "lutxy : invalid uExpr"},
        {"om_lutxy", {{"vExpr", "x y ?"}}, "lutxy : invalid vExpr", "unvalid expression : not enough values stacked"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that the count below does not include messages of
        // earlier cases.
        test::DebugCapture capture;
        EXPECT_EQ(c.message, errorOf(c.function, c.named)) << c.function;
        // An ASSERT rather than an EXPECT: it leaves the test when the count is wrong, so
        // messages()[0] is not read from an empty list.
        ASSERT_EQ(1u, capture.messages().size()) << "one reason for the one plane refused: " << c.message;
        if (c.reason) {
            EXPECT_EQ(c.reason, capture.messages()[0]);
        }
    }
}

// The two luma planes together hold all 65,536 pairs, so each expression is checked over its whole
// table. In the last case x = 200 and y = 7 give 2 * 85 + 3 = 173, which is also the largest
// result, so limiting plays no part there.
TEST_F(LutTest, LutxyCombinesPairs)
{
    const struct {
        const char* expr;
        std::function<int(int, int)> expected;
    } cases[] = {
        {"x", [](int x, int) { return x; }},
        {"y", [](int, int y) { return y; }},
        {"x y + 2 /", [](int x, int y) { return (x + y + 1) / 2; }},
        {"x y -", [](int x, int y) { return std::max(x - y, 0); }},
        {"y x -", [](int x, int y) { return std::max(y - x, 0); }},
        {"x y > x y ?", [](int x, int y) { return std::max(x, y); }},
        {"x 3 % 85 * y 4 % +", [](int x, int y) { return x % 3 * 85 + y % 4; }},
    };
    // Taken from the source clips, so the expected value depends on the samples actually stored
    // and not on how the clips were drawn.
    const PlaneImage xs = plane(pairsFirst, 0), ys = plane(pairsSecond, 0);
    for (const auto& c : cases) {
        const PlaneImage out = test::planeOf(lutxy({{"expr", c.expr}}), 0);
        for (std::size_t i = 0; i < out.samples.size(); ++i)
            ASSERT_EQ(out.samples[i], c.expected(xs.samples[i], ys.samples[i]))
                << c.expr << " x " << int(xs.samples[i]) << " y " << int(ys.samples[i]);
    }
}

TEST_F(LutTest, LutxyPlaneModesAndRegion)
{
    // Y is processed, U copies the second clip and V is filled, all inside the region only.
    const PVideoFrame f = lutxy({{"expr", "y"}, {"U", 4}, {"V", -9}, {"offX", 16}, {"offY", 8}, {"w", 32}, {"h", 20}});
    const PlaneImage out = test::planeOf(f, 0), xs = plane(pairsFirst, 0), ys = plane(pairsSecond, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // The far bounds are exclusive: columns 16 to 16 + 32 = 48 and rows 8 to 8 + 20 = 28.
            // Outside them the output keeps the first clip's samples.
            const bool inside = x >= 16 && x < 48 && y >= 8 && y < 28;
            ASSERT_EQ(out.at(x, y), inside ? ys.at(x, y) : xs.at(x, y)) << x << "," << y;
        }
    const PlaneImage u = test::planeOf(f, 1), v = test::planeOf(f, 2);
    const PlaneImage u1 = plane(pairsFirst, 1), u2 = plane(pairsSecond, 1), v1 = plane(pairsFirst, 2);
    for (int y = 0; y < u.height; ++y)
        for (int x = 0; x < u.width; ++x) {
            // The luma bounds halved: columns 8 to 24 and rows 4 to 14.
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 14;
            ASSERT_EQ(u.at(x, y), inside ? u2.at(x, y) : u1.at(x, y)) << x << "," << y;
            // A negative mode fills with its absolute value, so V = -9 writes 9.
            ASSERT_EQ(v.at(x, y), inside ? 9 : v1.at(x, y)) << x << "," << y;
        }
    // Chroma regions are half the luma ones, and the second clip is read at the same place.
    const PlaneImage pu = test::planeOf(lutxy({{"uExpr", "x y -"}, {"U", 3}, {"offX", 16}, {"offY", 8}, {"w", 32}, {"h", 20}}), 1);
    // In U, x comes from the first clip and y from the second. At column 8, row 4 they are 12 and
    // 24 + 28 + 1 = 53, so the difference of -41 is limited to 0.
    const PlaneImage ux = plane(pairsFirst, 1), uy = plane(pairsSecond, 1);
    for (int y = 0; y < pu.height; ++y)
        for (int x = 0; x < pu.width; ++x) {
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 14;
            ASSERT_EQ(pu.at(x, y), inside ? std::max(ux.at(x, y) - uy.at(x, y), 0) : ux.at(x, y)) << x << "," << y;
        }
}

// The refusal has to come from the call itself, before any frame is requested. The message is
// required to contain the function's name, and its remaining words are left open.
TEST_F(LutTest, LutxyRefusesASecondClipOfAnotherSize)
{
    const PClip small = test::makeClip(env, 128, 256, 1, [](int, int, int, int) { return 0; });
    try {
        env.call("om_lutxy", {AVSValue(pairsFirst), AVSValue(small)}, {});
        FAIL() << "a smaller second clip was accepted";
    } catch (const AvisynthError& e) {
        EXPECT_NE(std::string(e.msg).find("om_lutxy"), std::string::npos) << e.msg;
    }
}

// Bound as the host binds a call that gives only these named arguments of the
// filter's own, with plane modes Y, U, V as script values.
template <class F>
Parameters boundAs(const std::map<std::string, AVSValue>& given, std::array<int, 3> modes = {3, 1, 1})
{
    // Fills in the filter's own arguments and the three plane modes, and leaves the other members
    // as Parameters initialises them. The tests that use it build filters and read their tables
    // without processing a frame.
    Parameters p;
    // Walks the signature rather than the given map, so the bound values stand in the order the
    // filter declares them. An argument that was not given is bound from an undefined AVSValue, as
    // for one omitted in a script.
    for (const Parameter& parameter : F::signature()) {
        const auto it = given.find(parameter.nameRef());
        p.ownParameters.push_back(bindParameter(parameter, it == given.end() ? AVSValue() : it->second));
    }
    p.modeY = ParamValue::ofPlaneMode(planeModeFromScript(modes[0]));
    p.modeU = ParamValue::ofPlaneMode(planeModeFromScript(modes[1]));
    p.modeV = ParamValue::ofPlaneMode(planeModeFromScript(modes[2]));
    return p;
}

TEST(LutTables, BuiltFromToByteOfEachEvaluation)
{
    // The filters' own tables, checked directly where the frame tests cannot reach
    // (every pair of om_lutxy's chroma tables).
    const std::string expr = "x 16 / y 16 / * 0.5 -";
    // The divisions by 16 keep each intermediate a multiple of 1/256 below 256, which even a float
    // holds exactly. The expected value, computed in double, therefore cannot differ through
    // rounding of the arithmetic.
    const Lutxy filter(boundAs<Lutxy>({{"expr", AVSValue(expr.c_str())}}, {3, 3, 3}));
    ASSERT_EQ("", filter.errorText());
    // The first clip's sample is the high byte of the index. For x = 32 and y = 40 the entry at
    // 8232 comes from 2 * 2.5 - 0.5 = 4.5. Results run from -0.5 to about 253.5, so the lower
    // limit is met as well.
    for (int plane = 0; plane < 3; ++plane)
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 256; ++y)
                ASSERT_EQ(filter.table(plane)[x * 256 + y], toByte(x / 16.0 * (y / 16.0) - 0.5)) << x << "," << y;
}

// Sharing is checked by identity with sameAs, not by equal contents: across planes, across filter
// objects and across threads that build at the same time.
TEST(LutTables, OnlyProcessedPlanesHaveTablesAndFiltersOfOneTextShareThem)
{
    const std::string expr = "x y - 3 +";
    // Stays alive to the end of the test, so its luma table exists while the threads build and is
    // the one their tables are compared with.
    const Lutxy lumaOnly(boundAs<Lutxy>({{"expr", AVSValue(expr.c_str())}}, {3, 2, -9}));
    ASSERT_EQ("", lumaOnly.errorText());
    EXPECT_EQ(lumaOnly.table(0).size(), Lutxy::tableSize);
    EXPECT_TRUE(lumaOnly.table(1).empty());
    EXPECT_TRUE(lumaOnly.table(2).empty());

    // Built at once on several threads, as a host builds one graph per thread.
    std::vector<std::unique_ptr<Lutxy>> copies(6);
    {
        std::vector<std::thread> threads;
        // The vector has its final size before the threads start, so these references stay valid,
        // and each thread writes just its own element.
        for (auto& c : copies)
            threads.emplace_back([&c, &expr] {
                c = std::make_unique<Lutxy>(boundAs<Lutxy>({{"expr", AVSValue(expr.c_str())}}, {3, 3, 3}));
            });
        // Must come before the copies are read: join makes the threads' writes visible here, and
        // destroying a thread that is still joinable would terminate the program.
        for (std::thread& t : threads) t.join();
    }
    for (const auto& c : copies)
        for (int plane = 0; plane < 3; ++plane) EXPECT_TRUE(c->table(plane).sameAs(lumaOnly.table(0))) << plane;
    // 200 - 100 + 3 = 103, at the index made of x = 200 and y = 100.
    EXPECT_EQ(lumaOnly.table(0)[200 * 256 + 100], 103);

    // Another text, or the same text in om_lut, is another table.
    const Lutxy other(boundAs<Lutxy>({{"expr", AVSValue("x y - 5 +")}}));
    EXPECT_FALSE(other.table(0).sameAs(lumaOnly.table(0)));
    EXPECT_EQ(other.table(0)[200 * 256 + 100], 105);
    const Lut lut(boundAs<Lut>({{"expr", AVSValue(expr.c_str())}}));
    EXPECT_EQ(lut.table(0).size(), 256u);
    EXPECT_EQ(lut.table(0)[200], 203); // y reads as 0 in om_lut
}

// The plain kernels, then every faster implementation of them the processor runs.
template <class Body>
void forEachLutImplementation(Body&& body)
{
    // Passes the body on to be run with each implementation's name and its pair of kernels.
    test::forEachImplementation(kernels::lutTable, body);
}

// Random planes go through a random table at many sizes, pitches and alignments. The expected
// images come from plain indexing, so each implementation is held to the rule itself and not to
// another implementation.
TEST(LutKernels, SweepAgainstTheRule)
{
    // A fixed seed gives the same table on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uint8_t table[65536];
    for (auto& t : table) t = static_cast<std::uint8_t>(random());
    forEachLutImplementation([&](const char* name, const kernels::LutImplementation& impl) {
        for (const test::SweepCase& c : test::sweepCases(1, {1920, 960})) {
            test::GuardedPlane dst(c.width, c.height, c.pitch, c.misalign, 11);
            // The kernel maps in place, its destination being its input too, so the samples have
            // to be saved before the call.
            const PlaneImage before = dst.image();
            impl.lut.kernel(dst.data(), dst.pitch(), c.width, c.height, table);
            // Checked before the image, so that a write outside the rectangle is reported as such.
            ASSERT_TRUE(dst.guardsIntact()) << name << " lut " << c.describe();
            PlaneImage expected = before;
            for (auto& s : expected.samples) s = table[s];
            ASSERT_EQ(dst.image(), expected) << name << " lut " << c.describe();

            test::GuardedPlane out(c.width, c.height, c.pitch, c.misalign, 12);
            // The source gets another pitch and another misalignment than the destination, for
            // example 6 becomes (6 + 3) % 8 = 1. A kernel that used one plane's pitch for both, or
            // relied on equal alignment, would give a wrong image or break a guard.
            const test::GuardedPlane src(c.width, c.height, c.pitch + 5, (c.misalign + 3) % 8, 13);
            // Both are read before the call because the pair kernel overwrites its first operand
            // with the result.
            const PlaneImage d = out.image(), s = src.image();
            impl.lutxy.kernel(out.data(), out.pitch(), src.data(), src.pitch(), c.width, c.height, table);
            ASSERT_TRUE(out.guardsIntact() && src.guardsIntact()) << name << " lutxy " << c.describe();
            PlaneImage want = d;
            for (std::size_t i = 0; i < want.samples.size(); ++i)
                want.samples[i] = table[d.samples[i] * 256 + s.samples[i]];
            ASSERT_EQ(out.image(), want) << name << " lutxy " << c.describe();
        }
    });
}

// Every sample value and every pair through each implementation. Each value fills a
// run of 64 samples, so it passes every position of any step of up to 64 samples (the
// vector and the general-register parts of one step each see every value); then all
// 65,536 pairs.
TEST(LutKernels, EveryEntryOfTheTableIsReached)
{
    std::mt19937 random(3);
    std::vector<std::uint8_t> table(65536);
    for (auto& t : table) t = static_cast<std::uint8_t>(random());
    forEachLutImplementation([&](const char* name, const kernels::LutImplementation& impl) {
        // One row of 256 * 64 = 16,384 samples. Sample 8000 lies in run 125 and must become
        // table[125].
        std::vector<std::uint8_t> row(256 * 64);
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i / 64);
        impl.lut.kernel(row.data(), static_cast<int>(row.size()), static_cast<int>(row.size()), 1, table.data());
        for (std::size_t i = 0; i < row.size(); ++i) ASSERT_EQ(row[i], table[i / 64]) << name << " at " << i;
        std::vector<std::uint8_t> x(65536), y(65536);
        // x takes the high byte of i and y the low byte, so x * 256 + y is i again: 51,300 splits
        // into 200 and 100. The result at position i must then be table[i].
        for (int i = 0; i < 65536; ++i) x[i] = static_cast<std::uint8_t>(i >> 8), y[i] = static_cast<std::uint8_t>(i);
        impl.lutxy.kernel(x.data(), 256, y.data(), 256, 256, 256, table.data());
        for (int i = 0; i < 65536; ++i) ASSERT_EQ(x[i], table[i]) << name << " " << i;
    });
}

// Copies exactly width x height samples through the plane's pitch, so taking the snapshot does not
// itself touch the protected page.
PlaneImage imageOf(test::ProtectedPlane& p, int width, int height)
{
    return test::makePlane(width, height, [&](int x, int y) { return p.data()[y * p.pitch() + x]; });
}

// An access outside a plane or the table faults here instead of merely changing a guard byte, so
// stray reads are found as well as stray writes.
TEST(LutKernels, RectanglesAgainstProtectedPages)
{
    using P = test::ProtectedPlane::Placement;
    forEachLutImplementation([&](const char* name, const kernels::LutImplementation& impl) {
        for (P tableAt : {P::AtStart, P::AtEnd}) {
            // The pair table itself against a protected page: no read beyond its ends.
            test::ProtectedPlane tablePage(65536, 1, 65536, tableAt);
            std::uint8_t* table = tablePage.data();
            // As a byte this is x + 7 * y for the pair (x, y), because 7 * 256 * x vanishes modulo
            // 256. Pair (1, 0) gives 1 and pair (0, 1) gives 7, so operands taken in the wrong
            // order show up.
            for (std::size_t i = 0; i < 65536; ++i) table[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
            // The widths lie on and next to multiples of 8 and 16, so whole groups as well as the
            // odd samples after them touch the protected edge.
            for (int width : {1, 7, 8, 9, 15, 16, 33, 47, 48, 56, 64, 131}) {
                for (int height : {1, 3}) {
                    for (P at : {P::AtStart, P::AtEnd}) {
                        test::ProtectedPlane dst(width, height, width, at), src(width, height, width, at);
                        dst.fillRandom(1);
                        src.fillRandom(2);
                        // Makes the single-clip kernel use index 255, the last entry it can reach,
                        // whatever the random fill produced.
                        dst.data()[0] = 255;
                        const PlaneImage d = imageOf(dst, width, height);
                        impl.lut.kernel(dst.data(), dst.pitch(), width, height, table);
                        PlaneImage want = d;
                        for (auto& v : want.samples) v = table[v];
                        ASSERT_EQ(imageOf(dst, width, height), want) << name << " lut " << width;

                        // The last and the first pair of the table.
                        dst.data()[0] = 255, src.data()[0] = 255;
                        // The comma keeps both writes under the condition. In a plane one sample
                        // wide and one row high, index 1 would already lie outside it. The pair
                        // 255, 255 reads entry 65,535 and the pair 0, 0 reads entry 0, the two
                        // ends of the table.
                        if (width > 1) dst.data()[1] = 0, src.data()[1] = 0;
                        // Taken again because the first kernel has replaced dst with mapped values
                        // and the lines above have changed both planes.
                        const PlaneImage mid = imageOf(dst, width, height), sv = imageOf(src, width, height);
                        impl.lutxy.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), width, height, table);
                        // Reuses the image from the first check for its size; each of its samples
                        // is overwritten here.
                        for (std::size_t i = 0; i < want.samples.size(); ++i)
                            want.samples[i] = table[mid.samples[i] * 256 + sv.samples[i]];
                        ASSERT_EQ(imageOf(dst, width, height), want) << name << " lutxy " << width;
                    }
                }
            }
        }
    });
}

} // namespace
} // namespace om
