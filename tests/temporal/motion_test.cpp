// om_motion end to end through the host: the mask and its two threshold rules, the
// scene-change decision and its fill, the chroma planes following the luma decision,
// regions smaller than the frame.

#include <gtest/gtest.h>

#include <functional>

#include "filters/temporal/motion.h"
#include "frameserver/env/environment.h"
#include "tests/support/clips.h"

namespace om {
namespace {

using test::PlaneImage;
using Named = std::vector<std::pair<std::string, AVSValue>>;
using SampleFn = std::function<std::uint8_t(int x, int y)>;

struct Planes {
    PlaneImage y, u, v;
};

Planes planesOf(int width, int height, const SampleFn& y, const SampleFn& u, const SampleFn& v)
{
    return {test::makePlane(width, height, y), test::makePlane(width / 2, height / 2, u),
            test::makePlane(width / 2, height / 2, v)};
}

SampleFn flat(std::uint8_t value)
{
    return [value](int, int) { return value; };
}

struct MotionTest : ::testing::Test {
    server::Environment env;
    void SetUp() override { test::registerFilter<Motion>(env); }

    // Frame 1 of om_motion over the two frames (frame 0 is the previous one).
    PVideoFrame run(const Planes& previous, const Planes& current, const Named& named, int n = 1)
    {
        std::vector<PVideoFrame> frames{test::makeFrame(env, previous.y, previous.u, previous.v),
                                        test::makeFrame(env, current.y, current.u, current.v)};
        const PClip clip(test::clipOfFrames(previous.y.width, previous.y.height, std::move(frames)));
        return test::frameOf(env.call("om_motion", {AVSValue(clip)}, named), n, env);
    }
};

// A 64 x 16 clip whose current luma exceeds the previous one by x % 48 at column x.
TEST_F(MotionTest, MaskFollowsEachVariantsThresholdRule)
{
    const Planes previous = planesOf(64, 16, flat(100), flat(50), flat(50));
    const Planes current =
        planesOf(64, 16, [](int x, int) { return static_cast<std::uint8_t>(100 + x % 48); }, flat(50), flat(50));
    struct Case {
        const char* name;
        Named args;
        std::function<int(int diff)> expected;
    };
    const Case cases[] = {
        {"defaults", {}, [](int d) { return d <= 10 ? 0 : 255; }},
        {"difference itself", {{"thY1", AVSValue(0)}, {"thY2", AVSValue(255)}}, [](int d) { return d; }},
        {"t1 > t2, optimised", {{"thY1", AVSValue(40)}, {"thY2", AVSValue(20)}},
         [](int d) { return d > 40 ? 255 : d > 20 ? d : 0; }},
        {"t1 > t2, plain", {{"thY1", AVSValue(40)}, {"thY2", AVSValue(20)}, {"mmx", AVSValue(false)},
                            {"isse", AVSValue(false)}, {"d3now", AVSValue(false)}},
         [](int d) { return d > 40 ? 255 : 0; }},
        {"clamped to 255 and 0", {{"thY1", AVSValue(300)}, {"thY2", AVSValue(-5)}, {"mmx", AVSValue(false)},
                                   {"isse", AVSValue(false)}, {"d3now", AVSValue(false)}},
         [](int) { return 0; }},
        {"clamped, optimised", {{"thY1", AVSValue(300)}, {"thY2", AVSValue(-5)}}, [](int d) { return d > 0 ? d : 0; }},
    };
    for (const Case& c : cases) {
        Named args = c.args;
        args.emplace_back("thT", AVSValue(255));
        const PlaneImage y = test::planeOf(run(previous, current, args), 0);
        for (int row = 0; row < 16; ++row)
            for (int x = 0; x < 64; ++x) ASSERT_EQ(y.at(x, row), c.expected(x % 48)) << c.name << " x " << x;
    }
}

TEST_F(MotionTest, PlainRuleWhenTheRegionWidthIsNoMultipleOf8)
{
    const Planes previous = planesOf(64, 4, flat(100), flat(0), flat(0));
    const Planes current = planesOf(64, 4, flat(130), flat(0), flat(0));
    const PlaneImage y =
        test::planeOf(run(previous, current,
            {{"thY1", AVSValue(40)}, {"thY2", AVSValue(20)}, {"thT", AVSValue(255)}, {"w", AVSValue(60)}}),
        0);
    for (int x = 0; x < 64; ++x) EXPECT_EQ(y.at(x, 1), x < 60 ? 0 : 130) << x;
}

// The luma region is 4 x 2 samples at (4, 2) of a 16 x 8 clip; its differences sum to
// 80 or 81, and thT = 10 makes 80 the largest sum that is still motion.
TEST_F(MotionTest, SceneChangeWhenTheSumExceedsThTTimesTheRegion)
{
    const Planes previous = planesOf(16, 8, flat(20), flat(20), flat(20));
    for (int sum : {80, 81}) {
        const Planes current = planesOf(
            16, 8,
            [sum](int x, int y) {
                // differences of 10 in the region, one of 11 for the sum 81; 99 outside
                if (x < 4 || x >= 8 || y < 2 || y >= 4) return std::uint8_t{99};
                return static_cast<std::uint8_t>(x == 7 && y == 3 && sum == 81 ? 31 : 30);
            },
            flat(200), flat(20));
        const Named args{{"offX", AVSValue(4)}, {"offY", AVSValue(2)}, {"w", AVSValue(4)}, {"h", AVSValue(2)},
                         {"sc_value", AVSValue(33)}, {"U", AVSValue(3)}, {"V", AVSValue(3)}};
        const PVideoFrame f = run(previous, current, args);
        const PlaneImage y = test::planeOf(f, 0), u = test::planeOf(f, 1), v = test::planeOf(f, 2);
        for (int row = 0; row < 8; ++row)
            for (int x = 0; x < 16; ++x) {
                const bool inside = x >= 4 && x < 8 && row >= 2 && row < 4;
                const int expected = !inside ? 99 : sum == 81 ? 33 : 0; // the mask of differences of 10
                ASSERT_EQ(y.at(x, row), expected) << "sum " << sum << " at " << x << "," << row;
            }
        // The chroma region (2 x 1 at (2, 1)) follows the luma decision: filled on the
        // change, otherwise the mask of its own differences (180 in U, 0 in V).
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 2 && x < 4 && row == 1;
                EXPECT_EQ(u.at(x, row), !inside ? 200 : sum == 81 ? 33 : 255) << "sum " << sum;
                EXPECT_EQ(v.at(x, row), !inside ? 20 : sum == 81 ? 33 : 0) << "sum " << sum;
            }
    }
}

TEST_F(MotionTest, SceneChangeThresholdExtremes)
{
    struct Case {
        const char* name;
        std::uint8_t previous, current; // luma: one sample differs, or all when previous is 0
        int thT, scValue;
        int lumaStill, lumaMoved, chroma; // results at an unchanged sample, the changed one, in U
    };
    // U differs by 100 everywhere: 255 in the mask, the fill value on a change.
    const Case cases[] = {
        {"identical frames, thT 0: no change", 40, 40, 0, 9, 0, 0, 255},
        {"one difference of 1, thT 0: change", 40, 41, 0, 9, 9, 9, 9},
        {"sc_value -7 clamps to 0", 40, 41, 0, -7, 0, 0, 0},
        {"every difference 255, thT 255: still motion", 0, 255, 255, 9, 255, 255, 255},
    };
    for (const Case& c : cases) {
        const Planes previous = planesOf(32, 8, flat(c.previous), flat(7), flat(7));
        const bool all = c.previous == 0;
        const Planes current =
            planesOf(32, 8, [&](int x, int y) { return all || (x == 5 && y == 6) ? c.current : c.previous; },
                     flat(107), flat(7));
        for (bool optimised : {false, true}) {
            const Named args{{"thT", AVSValue(c.thT)}, {"sc_value", AVSValue(c.scValue)}, {"U", AVSValue(3)},
                             {"V", AVSValue(3)},        {"mmx", AVSValue(optimised)},       {"isse", AVSValue(optimised)}};
            const PVideoFrame f = run(previous, current, args);
            const PlaneImage y = test::planeOf(f, 0);
            EXPECT_EQ(y.at(0, 0), c.lumaStill) << c.name << ", optimised " << optimised;
            EXPECT_EQ(y.at(5, 6), c.lumaMoved) << c.name << ", optimised " << optimised;
            EXPECT_EQ(test::planeOf(f, 1).at(3, 2), c.chroma) << c.name << ", optimised " << optimised;
        }
    }
}

TEST_F(MotionTest, FrameZeroIsComparedWithItself)
{
    const Planes a = planesOf(32, 8, [](int x, int) { return static_cast<std::uint8_t>(x * 7); }, flat(1), flat(2));
    const Planes b = planesOf(32, 8, flat(250), flat(1), flat(2));
    // The clip answers frame -1 with frame 0: no difference at all, even with thT 0.
    const PlaneImage y = test::planeOf(run(a, b, {{"thT", AVSValue(0)}, {"sc_value", AVSValue(77)}}, 0), 0);
    for (std::uint8_t s : y.samples) ASSERT_EQ(s, 0);
}

TEST_F(MotionTest, RegionSmallerThanTheFrame)
{
    const Planes previous = planesOf(64, 8, flat(0), flat(0), flat(0));
    const Planes current = planesOf(64, 8, [](int x, int) { return static_cast<std::uint8_t>(x < 32 ? 5 : 50); },
                                    flat(0), flat(0));
    for (int thT : {255, 0}) {
        const PlaneImage y = test::planeOf(
            run(previous, current, {{"offX", AVSValue(16)}, {"w", AVSValue(32)}, {"thT", AVSValue(thT)}}), 0);
        for (int x = 0; x < 64; ++x) {
            const int original = x < 32 ? 5 : 50;
            const int expected = x < 16 || x >= 48 ? original : thT == 0 ? 0 : original > 10 ? 255 : 0;
            ASSERT_EQ(y.at(x, 4), expected) << "thT " << thT << " x " << x;
        }
    }
}

// With "Y" left alone nothing decides for the frame: each chroma plane decides from
// its own sum, on every frame.
TEST_F(MotionTest, WithoutLumaEachChromaPlaneDecidesForItself)
{
    const Planes previous = planesOf(32, 8, flat(0), flat(0), flat(0));
    const Planes current = planesOf(32, 8, flat(200), flat(200), flat(5));
    std::vector<PVideoFrame> frames{test::makeFrame(env, previous.y, previous.u, previous.v),
                                    test::makeFrame(env, current.y, current.u, current.v),
                                    test::makeFrame(env, previous.y, previous.u, previous.v)};
    const PClip clip(test::clipOfFrames(32, 8, std::move(frames)));
    const Named args{{"Y", AVSValue(1)}, {"U", AVSValue(3)}, {"V", AVSValue(3)}, {"sc_value", AVSValue(9)}};
    const AVSValue motion = env.call("om_motion", {AVSValue(clip)}, args);
    struct Expected {
        int frame;
        int y, u, v;
    };
    // Frame 1: U differs by 200 (a change, filled), V by 5 (mask 0). Frame 2: U differs
    // by 200 again, V by 5 again; frame 0 against itself: no change.
    for (const Expected& e : {Expected{1, 200, 9, 0}, Expected{2, 0, 9, 0}, Expected{0, 0, 0, 0}}) {
        const PVideoFrame f = test::frameOf(motion, e.frame, env);
        EXPECT_EQ(test::planeOf(f, 0).at(3, 3), e.y) << "frame " << e.frame;
        EXPECT_EQ(test::planeOf(f, 1).at(3, 3), e.u) << "frame " << e.frame;
        EXPECT_EQ(test::planeOf(f, 2).at(3, 3), e.v) << "frame " << e.frame;
    }
}

TEST_F(MotionTest, ChromaFollowsLumaAndMode4CopiesThePreviousFrame)
{
    // Luma is still; U changes completely but must not decide on its own.
    const Planes previous = planesOf(32, 8, flat(10), flat(0), flat(61));
    const Planes current = planesOf(32, 8, flat(10), flat(255), flat(62));
    const PVideoFrame f = run(previous, current, {{"U", AVSValue(3)}, {"V", AVSValue(4)}});
    for (std::uint8_t s : test::planeOf(f, 1).samples) ASSERT_EQ(s, 255);
    for (std::uint8_t s : test::planeOf(f, 2).samples) ASSERT_EQ(s, 61);
}

TEST(MotionDecision, ExactComparisonForAnyRegionSize)
{
    struct Case {
        std::uint64_t sum;
        int thT, width, height;
        bool change;
    };
    const std::uint64_t n = 65536ull * 65536ull; // 2^32 samples: thT x N overflows 32 bits
    const Case cases[] = {
        {81, 10, 4, 2, true},          {80, 10, 4, 2, false},          {0, 0, 8, 8, false},
        {1, 0, 8, 8, true},            {255 * n, 254, 65536, 65536, true}, {254 * n, 254, 65536, 65536, false},
        {254 * n + 1, 254, 65536, 65536, true}, {255 * n, 255, 65536, 65536, false}, {5, 0, 0, 7, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSceneChange(c.sum, c.thT, c.width, c.height), c.change)
            << c.sum << " " << c.thT << " " << c.width << "x" << c.height;
}

} // namespace
} // namespace om
