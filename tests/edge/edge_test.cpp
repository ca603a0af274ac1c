// om_edge end to end through the host: the detectors on small planes, the custom
// matrix text (ten-word rules, normalize, truncation and wrapping), the debug
// messages, the error, the thresholds of each variant, and small regions.

#include <gtest/gtest.h>

#include <array>

#include "filters/edge/edge.h"
#include "frameserver/env/environment.h"
#include "host/error.h"
#include "tests/edge/edge_reference.h"
#include "tests/support/clips.h"
#include "tests/support/debug_capture.h"

namespace om {
namespace {

using test::PlaneImage;
using Named = std::vector<std::pair<std::string, AVSValue>>;

// Switches off the three processor options so that the plain variant runs. Tests use it beside an
// empty list to cover both variants.
const Named plainOnly{{"mmx", AVSValue(false)}, {"isse", AVSValue(false)}, {"d3now", AVSValue(false)}};

// Works on its own copy of args, so a shared base list can be extended repeatedly. Names are not
// checked for repeats; callers keep the two lists disjoint.
Named with(Named args, const Named& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// GoogleTest builds a new fixture for each test, so every test has its own environment. SetUp
// registers the filter there before the body calls om_edge by name.
struct EdgeTest : ::testing::Test {
    server::Environment env;
    void SetUp() override { test::registerFilter<Edge>(env); }

    // The processed frame of om_edge over one frame whose luma is `y` (chroma 128).
    PVideoFrame run(const PlaneImage& y, const Named& named)
    {
        // The chroma planes are half the luma size in both directions, so test planes need an even
        // width and height.
        const PlaneImage chroma = test::makePlane(y.width / 2, y.height / 2, [](int, int) { return 128; });
        const PClip clip(test::clipOfFrames(y.width, y.height, {test::makeFrame(env, y, chroma, chroma)}));
        return test::frameOf(env.call("om_edge", {AVSValue(clip)}, named), 0, env);
    }
    PlaneImage luma(const PlaneImage& y, const Named& named) { return test::planeOf(run(y, named), 0); }
};

// Widened to int so that a row compares directly with a list of literals and a failure prints
// numbers rather than characters.
std::vector<int> row(const PlaneImage& p, int y)
{
    std::vector<int> out;
    for (int x = 0; x < p.width; ++x) out.push_back(p.at(x, y));
    return out;
}

std::vector<int> column(const PlaneImage& p, int x)
{
    std::vector<int> out;
    for (int y = 0; y < p.height; ++y) out.push_back(p.at(x, y));
    return out;
}

// At x = 1 of the step 0 0 200 200, sobel gives |200 - 0| / 2 = 100, roberts |0 - 200 - 0| / 2 =
// 100 and laplace |0 - 3 x 200| / 8 = 75. At x = 2 roberts gives 400 - 200 - 200 = 0, because it
// looks only right and down.
TEST_F(EdgeTest, DetectorsOnAStep)
{
    const PlaneImage columns = test::makePlane(4, 4, [](int x, int) { return x < 2 ? 0 : 200; });
    const PlaneImage rows = test::makePlane(4, 4, [](int, int y) { return y < 2 ? 0 : 200; });
    const Named full{{"thY1", AVSValue(0)}, {"thY2", AVSValue(255)}};
    struct Case {
        const char* mode;
        std::vector<int> across, down; // along a row of `columns`, down a column of `rows`
    };
    // The last case has the laplace sum of 600 but divides by 32: 600 / 32 = 18.75, cut to 18.
    const Case cases[] = {
        {"sobel", {0, 100, 100, 0}, {0, 100, 100, 0}},
        {"roberts", {0, 100, 0, 0}, {0, 100, 0, 0}},
        {"laplace", {0, 75, 75, 0}, {0, 75, 75, 0}},
        // The absolute values sum to 16, so normalize is 32, not 16.
        {"-1 -1 -1 -1 8 -1 -1 -1 -1", {0, 18, 18, 0}, {0, 18, 18, 0}},
    };
    for (const Case& c : cases) {
        const Named args = with(full, {{"mode", AVSValue(c.mode)}});
        const PlaneImage a = luma(columns, args), d = luma(rows, args);
        // Every row must match, the first and last included: the nearest sample stands in for a
        // missing neighbour, so the plane's border adds no edge of its own.
        for (int y = 0; y < 4; ++y) EXPECT_EQ(row(a, y), c.across) << c.mode << " row " << y;
        for (int x = 0; x < 4; ++x) EXPECT_EQ(column(d, x), c.down) << c.mode << " column " << x;
    }
    // With no arguments the sobel magnitude of 100 exceeds both default thresholds and becomes
    // 255.
    EXPECT_EQ(row(luma(columns, {}), 1), (std::vector<int>{0, 255, 255, 0})) << "defaults";
}

// In the first four modes the coefficients sum to 0, so a flat plane cancels out. The last has a
// sum of 1, but 77 / 32768 is cut to 0.
TEST_F(EdgeTest, FlatPlaneHasNoEdges)
{
    const PlaneImage flat = test::makePlane(16, 8, [](int, int) { return 77; });
    for (const char* mode : {"sobel", "roberts", "laplace", "1 2 3 4 -20 4 3 2 1 1", "0 0 0 0 1 0 0 0 0 -32768"})
        for (const Named& cpu : {Named{}, plainOnly}) {
            // thY1 is 0 so that even a magnitude of 1 would show in the output.
            const PlaneImage out = luma(flat, with(cpu, {{"mode", AVSValue(mode)}, {"thY1", AVSValue(0)}}));
            for (std::uint8_t s : out.samples) ASSERT_EQ(s, 0) << mode;
        }
}

// What the custom texts make: the messages, the matrix the kernels receive, and the
// variant that runs (thY1 60 > thY2 20 tells the threshold rules apart on a 16-wide
// plane where the optimised variant is eligible).
TEST_F(EdgeTest, CustomMatricesMessagesAndVariant)
{
    const PlaneImage plane = test::randomPlane(16, 8, 5);
    // The matrix holds the divisor the kernel should get, including one worked out from the
    // coefficients when the text has no tenth word. The flag names the threshold rule expected.
    struct Case {
        const char* text;
        test::EdgeMatrix matrix;
        bool optimised;
        const char* message;
    };
    // The divisor alone decides the variant here: powers of two from 1 to 64 go to the optimised
    // one, while 100, -4, 128 and -32768 go to the plain one. In the messages each number follows
    // a space and is padded to three characters; longer numbers are printed whole. Extra spaces
    // and words after the tenth have no effect.
    const Case cases[] = {
        {"0 0 0 0 1 0 0 0 0", {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 2}, true,
         "Edge :   0   0   0\n         0   1   0\n         0   0   0\nnormalize:   2"},
        {"1 2 1 0 0 0 -1 -2 -1 4", {{1, 2, 1, 0, 0, 0, -1, -2, -1}, 4}, true,
         "Edge :   1   2   1\n         0   0   0\n        -1  -2  -1\nnormalize:   4"},
        {"1 1 1 1 1 1 1 1 1 100", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 100}, false,
         "Edge :   1   1   1\n         1   1   1\n         1   1   1\nnormalize: 100"},
        {"1 2 1 0 0 0 -1 -2 -1 -4", {{1, 2, 1, 0, 0, 0, -1, -2, -1}, -4}, false,
         "Edge :   1   2   1\n         0   0   0\n        -1  -2  -1\nnormalize:  -4"},
        {"1 1 1 1 1 1 1 1 1 1", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 1}, true,
         "Edge :   1   1   1\n         1   1   1\n         1   1   1\nnormalize:   1"},
        // Sums of 64 to 127 give 128, which only the plain variant divides by.
        {"  8 8 8 8  32 8 8 8 8   ", {{8, 8, 8, 8, 32, 8, 8, 8, 8}, 128}, false,
         "Edge :   8   8   8\n         8  32   8\n         8   8   8\nnormalize: 128"},
        {"1 1 1 1 1 1 1 1 1 16 999 more", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 16}, true,
         "Edge :   1   1   1\n         1   1   1\n         1   1   1\nnormalize:  16"},
        // Large coefficients with a small divisor need 32-bit sums in the optimised variant.
        {"30000 -30000 1 2 3 4 5 6 -32768 1", {{30000, -30000, 1, 2, 3, 4, 5, 6, -32768}, 1}, true,
         "Edge : 30000 -30000   1\n         2   3   4\n         5   6 -32768\nnormalize:   1"},
        {"1 0 0 0 0 0 0 0 0 -32768", {{1, 0, 0, 0, 0, 0, 0, 0, 0}, -32768}, false,
         "Edge :   1   0   0\n         0   0   0\n         0   0   0\nnormalize: -32768"},
    };
    for (const Case& c : cases) {
        // The capture has to exist before the filter is created, and a new one per case keeps the
        // messages of different cases apart.
        test::DebugCapture log;
        const PlaneImage out =
            luma(plane, {{"mode", AVSValue(c.text)}, {"thY1", AVSValue(60)}, {"thY2", AVSValue(20)}});
        EXPECT_EQ(log.messages(), (std::vector<std::string>{"Edge : using custom detector", c.message})) << c.text;
        // Magnitudes from 21 to 60 reveal the rule: the plain one turns them into 0, the optimised
        // one keeps them.
        EXPECT_EQ(out, test::referenceEdge(plane, c.matrix, 60, 20, c.optimised)) << c.text;
    }
}

// The texts state normalize because the value worked out without it would differ: the absolute
// sums 16 and 4 would give 32 and 8, not 8 and 2.
TEST_F(EdgeTest, CustomMatricesEqualToTheNamedDetectors)
{
    const PlaneImage plane = test::randomPlane(24, 6, 11);
    const Named thresholds{{"thY1", AVSValue(5)}, {"thY2", AVSValue(90)}};
    for (const Named& cpu : {Named{}, plainOnly}) {
        const Named base = with(thresholds, cpu);
        EXPECT_EQ(luma(plane, with(base, {{"mode", AVSValue("-1 -1 -1 -1 8 -1 -1 -1 -1 8")}})),
                  luma(plane, with(base, {{"mode", AVSValue("laplace")}})));
        EXPECT_EQ(luma(plane, with(base, {{"mode", AVSValue("0 -1 0 -1 0 1 0 1 0 2")}})),
                  luma(plane, with(base, {{"mode", AVSValue("sobel")}})));
        // The plain rule is expected for both processor settings. With thY1 below thY2 the two
        // rules agree: 0 up to 5, the magnitude up to 90, and 255 above.
        EXPECT_EQ(luma(plane, with(base, {{"mode", AVSValue("sobel")}})),
                  test::referenceEdge(plane, test::sobelMatrix, 5, 90, false));
    }
}

TEST_F(EdgeTest, NamedDetectorMessages)
{
    const PlaneImage plane = test::randomPlane(8, 4, 1);
    for (const char* mode : {"sobel", "roberts", "laplace"}) {
        test::DebugCapture log;
        luma(plane, {{"mode", AVSValue(mode)}});
        // Comparing the whole list also shows that a named detector prints no matrix.
        EXPECT_EQ(log.messages(), (std::vector<std::string>{std::string("Edge : using ") + mode + " detector"}));
    }
}

TEST_F(EdgeTest, TextsWithFewerThanNineWordsFail)
{
    const PlaneImage plane = test::randomPlane(8, 4, 1);
    // Detector names must match exactly. A capital letter or a trailing space sends the text to
    // the custom reader, which then finds too few words.
    for (const char* text : {"1 1 1 1 1 1 1 1", "Sobel", "sobel ", "", "         "}) {
        test::DebugCapture log;
        try {
            luma(plane, {{"mode", AVSValue(text)}});
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "'" << text << "' was accepted";
        } catch (const AvisynthError& e) {
            EXPECT_STREQ(e.msg, "Edge : unvalid custom detector") << "'" << text << "'";
        }
        // The first message comes before the text is rejected, and the matrix message must not
        // follow.
        EXPECT_EQ(log.messages(), (std::vector<std::string>{"Edge : using custom detector"})) << "'" << text << "'";
    }
}

// Calls the reader directly, without a filter or environment, to see the exact 16-bit record.
TEST(EdgeMatrixText, WordsBecomeSixteenBitCoefficients)
{
    struct Case {
        const char* text;
        std::vector<std::int16_t> record; // nine coefficients and normalize
    };
    // Words are read as floating point, cut toward zero and reduced to their low 16 bits: 65537
    // becomes 1 and -32769 becomes 32767. A word that is no number counts as 0 but still takes a
    // place. Without a tenth word, a sum from 0 to 127 gives the next higher power of two (3 gives
    // 4, 127 gives 128), a sum from 128 stands as it is, and a negative one gives 1. A given
    // normalize that comes out as 0 becomes 1.
    const Case cases[] = {
        // The absolute values wrap in 16 bits: 3 + 3 + 1 - 32768 + 32767 + 7168 + 25 = 7199.
        {"3.7 -3.7 65537 32768 -32769 1e10 x / 2.5e1", {3, -3, 1, -32768, 32767, -7168, 0, 0, 25, 7199}},
        // |-32768| is -32768 in 16 bits, so the sum wraps below 0 and normalize is 1.
        {"-32768 0 0 0 0 0 0 0 0", {-32768, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"32767 32767 0 0 0 0 0 0 0", {32767, 32767, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"100 27 0 0 0 0 0 0 0", {100, 27, 0, 0, 0, 0, 0, 0, 0, 128}},
        {"100 28 0 0 0 0 0 0 0", {100, 28, 0, 0, 0, 0, 0, 0, 0, 128}},
        {"1000 0 0 0 0 0 0 0 0", {1000, 0, 0, 0, 0, 0, 0, 0, 0, 1000}},
        {"0 0 0 0 0 0 0 0 0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"2 1 0 0 0 0 0 0 0", {2, 1, 0, 0, 0, 0, 0, 0, 0, 4}},
        {"1 0 0 0 0 0 0 0 0 0", {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"1 0 0 0 0 0 0 0 0 65536", {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"1 0 0 0 0 0 0 0 0 1e300 5", {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        std::int16_t record[10];
        // The record starts uninitialised, so the test stops here rather than compare values that
        // a failed read may not have set.
        ASSERT_TRUE(readCustomMatrix(c.text, record)) << c.text;
        EXPECT_EQ(std::vector<std::int16_t>(record, record + 10), c.record) << c.text;
    }
    // 1e10 = 152587 x 65536 + 58368, and 58368 is -7168 as a signed 16-bit value.
    static_assert(10000000000LL % 65536 == 58368);
}

TEST_F(EdgeTest, ThresholdRulesOfThePlainAndTheOptimisedVariants)
{
    // Sobel magnitudes along a row: 0 40 40 61 61 0 0 0.
    const PlaneImage plane =
        test::makePlane(8, 4, [](int x, int) { return std::array<int, 8>{0, 0, 80, 80, 202, 202, 202, 202}[x]; });
    const Named t{{"thY1", AVSValue(60)}, {"thY2", AVSValue(20)}};
    // The plain rule drops 40 because it is not above 60, although it is above 20. 61 is above
    // both and becomes 255.
    EXPECT_EQ(row(luma(plane, with(t, plainOnly)), 2), (std::vector<int>{0, 0, 0, 255, 255, 0, 0, 0}));
    // The optimised rule keeps 40, which is above exactly one threshold.
    EXPECT_EQ(row(luma(plane, t), 2), (std::vector<int>{0, 40, 40, 255, 255, 0, 0, 0}));
    // A region width of 4 leaves only the plain variant: magnitudes 0 40 40 0 there.
    const PlaneImage narrow = luma(plane, with(t, {{"w", AVSValue(4)}}));
    // Column 3 has no right neighbour inside the region, so 80 - 80 gives 0 there. The zeros at
    // columns 1 and 2 identify the plain rule, as the optimised one would leave 40.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(narrow.at(x, 2), 0) << x;
}

TEST_F(EdgeTest, ThresholdsAreClampedAndChromaHasItsOwn)
{
    const PlaneImage plane = test::randomPlane(4, 4, 3);
    // 300 is limited to 255, which no magnitude exceeds. The plane is 4 wide so that the plain
    // rule applies; the optimised rule would keep magnitudes above the default thY2.
    for (std::uint8_t s : luma(plane, {{"thY1", AVSValue(300)}}).samples) ASSERT_EQ(s, 0);
    EXPECT_EQ(luma(plane, {{"thY1", AVSValue(-5)}, {"thY2", AVSValue(400)}}),
              test::referenceEdge(plane, test::sobelMatrix, 0, 255, false));

    // Three different random planes, so a plane filtered from the wrong source would not match.
    // The chroma width of 16 still allows the optimised variant.
    const PlaneImage y = test::randomPlane(32, 8, 4), u = test::randomPlane(16, 4, 5), v = test::randomPlane(16, 4, 6);
    const PClip clip(test::clipOfFrames(32, 8, {test::makeFrame(env, y, u, v)}));
    const PVideoFrame f = test::frameOf(env.call("om_edge", {AVSValue(clip)},
                                                 {{"U", AVSValue(3)}, {"V", AVSValue(3)}, {"thC1", AVSValue(0)},
                                                  {"thC2", AVSValue(255)}, {"mode", AVSValue("laplace")}}),
                                        0, env);
    // Luma keeps the default thresholds of 10 although thC1 and thC2 are set, and chroma follows
    // its own pair.
    EXPECT_EQ(test::planeOf(f, 0), test::referenceEdge(y, test::laplaceMatrix, 10, 10, true));
    EXPECT_EQ(test::planeOf(f, 1), test::referenceEdge(u, test::laplaceMatrix, 0, 255, true));
    EXPECT_EQ(test::planeOf(f, 2), test::referenceEdge(v, test::laplaceMatrix, 0, 255, true));
}

// Regions of one row or one column are their own neighbours; the rows and columns
// outside the region are never read.
TEST_F(EdgeTest, RegionsOfOneRowOrOneColumn)
{
    const PlaneImage plane = test::randomPlane(16, 8, 9);
    const Named full{{"thY1", AVSValue(0)}, {"thY2", AVSValue(255)}};
    // In a single row the samples above and below are the centre itself and cancel out, which
    // leaves half the difference between right and left.
    const PlaneImage oneRow = luma(plane, with(full, {{"offY", AVSValue(3)}, {"h", AVSValue(1)}}));
    for (int x = 0; x < 16; ++x) {
        // The column index is limited to 0 and 15, so at either end the sample is its own
        // neighbour.
        const int l = plane.at(std::max(x - 1, 0), 3), r = plane.at(std::min(x + 1, 15), 3);
        EXPECT_EQ(oneRow.at(x, 3), std::abs(r - l) / 2) << x;
    }
    // The same with the axes exchanged: left and right cancel, and the difference between below
    // and above remains.
    const PlaneImage oneColumn = luma(plane, with(full, {{"offX", AVSValue(5)}, {"w", AVSValue(1)}}));
    for (int y = 0; y < 8; ++y) {
        const int a = plane.at(5, std::max(y - 1, 0)), b = plane.at(5, std::min(y + 1, 7));
        EXPECT_EQ(oneColumn.at(5, y), std::abs(b - a) / 2) << y;
    }
    // An 8 x 3 region inside the plane sees only its own samples.
    const PlaneImage inner = luma(plane, with(full, {{"offX", AVSValue(4)}, {"offY", AVSValue(2)},
                                                     {"w", AVSValue(8)}, {"h", AVSValue(3)}}));
    // The region is cut out as a plane of its own, so the reference repeats samples at the
    // region's border instead of using those around it in the full plane.
    PlaneImage region = test::makePlane(8, 3, [&](int x, int y) { return plane.at(x + 4, y + 2); });
    // The choice of rule does not matter here, since 0 and 255 make both return the magnitude.
    const PlaneImage expected = test::referenceEdge(region, test::sobelMatrix, 0, 255, true);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(inner.at(x + 4, y + 2), expected.at(x, y)) << x << "," << y;
}

} // namespace
} // namespace om
