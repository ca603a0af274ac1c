// The built-in clips: TestPattern, BlankClip, Trim and the stacks, and frame rates.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "frameserver/clips/blank_clip.h"
#include "frameserver/script/builtins.h"
#include "frameserver/graph/clip_edit.h"
#include "frameserver/env/environment.h"
#include "frameserver/graph/frame_cache.h"
#include "frameserver/clips/test_pattern.h"
#include "tests/support/clips.h"

namespace om::server {
namespace {

// Asks the clips for frames directly, without running a script, and compares copied planes sample
// by sample. Expected values come from a second clip of the same kind, from small source clips
// whose samples encode frame, plane and position, or from constants. The mean absolute difference
// reduces two planes to one number, so that slight motion inside a scene and a cut between scenes
// can be told apart by size. It walks the first plane's samples and divides by their number, so
// both planes must have the same size and not be empty.
double meanAbsDifference(const test::PlaneImage& a, const test::PlaneImage& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i) sum += std::abs(a.samples[i] - b.samples[i]);
    return sum / static_cast<double>(a.samples.size());
}

TEST(TestPatternTest, MovesWithinAScene_ChangesCompletelyAtTheMiddle_AndIsTheSameEveryTime)
{
    Environment env;
    // Two instances, so that equal planes show the picture to depend on the frame number and not
    // on which object drew it.
    TestPatternClip a(320, 240, 20), b(320, 240, 20);
    ASSERT_EQ(a.sceneChange(), 10);
    for (int n = 0; n < 20; ++n)
        for (int p = 0; p < 3; ++p)
            ASSERT_EQ(test::planeOf(a.GetFrame(n, &env), p), test::planeOf(b.GetFrame(n, &env), p)) << n;
    auto y = [&](int n) { return test::planeOf(a.GetFrame(n, &env), 0); };
    // The pairs 0-1, 4-5, 10-11 and 18-19 lie two in each scene; none spans the cut from 9 to 10,
    // which is measured on its own below.
    for (int n : {1, 5, 11, 19}) {
        const double d = meanAbsDifference(y(n - 1), y(n));
        EXPECT_GT(d, 0.1) << "frame " << n << " does not move";
        EXPECT_LT(d, 5) << "frame " << n << " changes too much for one scene";
    }
    EXPECT_GT(meanAbsDifference(y(9), y(10)), 30);
    // Edges from black to white, flat areas and a gradient are all there.
    const test::PlaneImage first = y(0);
    EXPECT_EQ(first.at(0, 0), 235);
    EXPECT_EQ(first.at(8, 0), 16);
    EXPECT_EQ(first.at(40, 80), 128);
    EXPECT_EQ(first.at(60, 80), 128);
    EXPECT_LT(first.at(10, 150), first.at(300, 150));
}

// Behind a cache that keeps frames the clip redraws frames it holds: every frame must
// still be the one drawn from scratch, in any order, across the scene change, and
// while the frames handed out are held elsewhere (so that it runs out of its own).
TEST(TestPatternTest, RedrawnFramesAreTheFramesDrawnAfresh)
{
    Environment env;
    TestPatternClip fresh(96, 64, 40);
    Ref<CachedClip> kept(new CachedClip(PClip(new TestPatternClip(96, 64, 40)), "s.om:1:1", "TestPattern"));
    // The second request for the same frame is what brings the cache to Keeping. The assertion
    // matters: in another mode the loop below would not exercise redrawing.
    kept->GetFrame(0, &env);
    kept->GetFrame(0, &env);
    ASSERT_EQ(kept->mode(), CachedClip::Mode::Keeping);
    std::vector<PVideoFrame> heldElsewhere;
    int step = 0;
    // The order mixes single steps, jumps (3 to 7), steps back (7 to 6), both ways across the
    // middle at 20 (19 to 20, 21 to 5) and a return to the start.
    for (int n : {1, 2, 3, 7, 6, 19, 20, 21, 5, 22, 39, 38, 10, 11, 12, 30, 31, 0}) {
        const PVideoFrame f = kept->GetFrame(n, &env);
        for (int p = 0; p < 3; ++p) ASSERT_EQ(test::planeOf(f, p), test::planeOf(fresh.GetFrame(n, &env), p)) << n << " " << p;
        // Frames 3, 19, 5, 38, 12 and 0 stay referenced until the test ends, so their buffers
        // cannot be reused.
        if (++step % 3 == 0) heldElsewhere.push_back(f);
    }
}

TEST(TestPatternTest, EverySmallSizeAndLengthWorks)
{
    Environment env;
    // Sizes stay even because 4:2:0 chroma has half the width and height. Steps of 4 from 2 make
    // the chroma widths odd: 1, 3, 5 up to 17.
    for (int w = 2; w <= 34; w += 4)
        for (int h = 2; h <= 18; h += 4)
            for (int length : {1, 2, 3}) {
                TestPatternClip c(w, h, length);
                // Starts one before the first frame and ends one past the last; both must still
                // give a frame.
                for (int n = -1; n <= length; ++n) {
                    const PVideoFrame f = c.GetFrame(n, &env);
                    ASSERT_EQ(f->GetRowSize(PLANAR_U), w / 2);
                }
            }
}

TEST(BuiltinClipTest, BlankClipFillsEachPlaneWithItsValue)
{
    Environment env;
    BlankClip c(test::yv12Info(40, 20, 3), 16, 128, 240);
    const PVideoFrame f = c.GetFrame(2, &env);
    EXPECT_EQ(test::planeOf(f, 0), test::makePlane(40, 20, [](int, int) { return 16; }));
    EXPECT_EQ(test::planeOf(f, 1), test::makePlane(20, 10, [](int, int) { return 128; }));
    EXPECT_EQ(test::planeOf(f, 2), test::makePlane(20, 10, [](int, int) { return 240; }));
}

TEST(BuiltinClipTest, TrimShiftsAndClampsFrameNumbers)
{
    Environment env;
    // Each sample holds its frame number, so one luma byte tells which source frame came back.
    const PClip src = test::makeClip(env, 16, 8, 10, [](int n, int, int, int) { return n; });
    TrimClip t(src, 3, 6);
    EXPECT_EQ(t.GetVideoInfo().num_frames, 4);
    for (auto [asked, got] : {std::pair{0, 3}, {3, 6}, {-1, 3}, {9, 6}})
        EXPECT_EQ(t.GetFrame(asked, &env)->GetReadPtr(PLANAR_Y)[0], got) << asked;
}

TEST(BuiltinClipTest, StacksPlaceEachClipAndRepeatTheLastFrameOfShortOnes)
{
    Environment env;
    // The sample values of a stay below 100, those of b lie from 100 to 199 and those of c start
    // at 200, so a sample taken from the wrong clip cannot match.
    const PClip a = test::makeClip(env, 16, 8, 4, [](int n, int p, int x, int y) { return 10 * n + p + x + y; });
    const PClip b = test::makeClip(env, 8, 8, 2, [](int n, int p, int x, int y) { return 100 + 10 * n + p + x * y; });
    const PClip c = test::makeClip(env, 16, 4, 1, [](int, int p, int x, int) { return 200 + p + x; });
    StackClip h({a, b}, true);
    EXPECT_EQ(h.GetVideoInfo().width, 24);
    EXPECT_EQ(h.GetVideoInfo().num_frames, 4);
    StackClip v({a, c}, false);
    EXPECT_EQ(v.GetVideoInfo().height, 12);
    for (int n = 0; n < 4; ++n) {
        // b has two frames, so stack frames 2 and 3 expect its frame 1; c has one, expected
        // throughout.
        const PVideoFrame fa = a->GetFrame(n, &env), fb = b->GetFrame(std::min(n, 1), &env), fc = c->GetFrame(0, &env);
        const PVideoFrame fh = h.GetFrame(n, &env), fv = v.GetFrame(n, &env);
        for (int p = 0; p < 3; ++p) {
            const test::PlaneImage ph = test::planeOf(fh, p), pv = test::planeOf(fv, p);
            const test::PlaneImage pa = test::planeOf(fa, p), pb = test::planeOf(fb, p), pc = test::planeOf(fc, p);
            for (int y = 0; y < ph.height; ++y)
                for (int x = 0; x < ph.width; ++x)
                    ASSERT_EQ(ph.at(x, y), x < pa.width ? pa.at(x, y) : pb.at(x - pa.width, y)) << n << p << x << y;
            for (int y = 0; y < pv.height; ++y)
                for (int x = 0; x < pv.width; ++x)
                    ASSERT_EQ(pv.at(x, y), y < pa.height ? pa.at(x, y) : pc.at(x, y - pa.height)) << n << p << x << y;
        }
    }
}

TEST(BuiltinClipTest, FrameRatesBecomeFractions)
{
    struct Case {
        double fps;
        unsigned num, den;
    };
    // 59.94f is a float widened to double, slightly off 59.94, and must still give 60000/1001.
    for (const Case c : {Case{25, 25, 1}, {30, 30, 1}, {29.97, 30000, 1001}, {23.976, 24000, 1001},
                         {59.94f, 60000, 1001}, {12.5, 25, 2}, {0.5, 1, 2}, {7.3, 73, 10}}) {
        unsigned num = 0, den = 0;
        ASSERT_TRUE(frameRateFraction(c.fps, num, den)) << c.fps;
        EXPECT_EQ(num, c.num) << c.fps;
        EXPECT_EQ(den, c.den) << c.fps;
    }
    unsigned num, den;
    EXPECT_FALSE(frameRateFraction(0, num, den));
    EXPECT_FALSE(frameRateFraction(-25, num, den));
}

} // namespace
} // namespace om::server
