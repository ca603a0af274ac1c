// om_invert and om_binarize end to end through the host.

#include <gtest/gtest.h>

#include "filters/pointwise/binarize.h"
#include "filters/pointwise/invert.h"
#include "frameserver/env/environment.h"
#include "tests/support/clips.h"
#include "tests/support/implementations.h"

namespace om {
namespace {

using test::PlaneImage;

// Each test gets a new fixture. The environment is declared before the clip because members are
// destroyed in reverse order, so the clip and its frames go first.
struct InvertBinarizeTest : ::testing::Test {
    server::Environment env;
    // Every byte value appears in the luma plane; chroma has its own pattern.
    PClip clip = test::makeClip(env, 32, 16, 2, [](int n, int p, int x, int y) {
        // The luma plane has 512 samples, so in frame 0 each byte value appears twice after the
        // cast wraps. Adding n makes frame 1 differ from frame 0.
        return static_cast<std::uint8_t>(p == 0 ? y * 32 + x + n : 3 * x + 7 * y + 50 * p);
    });
    PlaneImage source(int plane) { return test::planeOf(clip->GetFrame(0, &env), plane); }

    void SetUp() override
    {
        test::registerFilter<Invert>(env);
        test::registerFilter<Binarize>(env);
    }
    // An empty input stands for the fixture's clip, and only frame 0 is returned.
    PVideoFrame run(const char* f, std::vector<std::pair<std::string, AVSValue>> named = {}, PClip input = {})
    {
        return test::frameOf(env.call(f, {AVSValue(input ? input : clip)}, named), 0, env);
    }
};

TEST_F(InvertBinarizeTest, InvertComplementsLumaAndLeavesChroma)
{
    const PVideoFrame f = run("om_invert");
    const PlaneImage y = test::planeOf(f, 0), src = source(0);
    for (std::size_t i = 0; i < y.samples.size(); ++i) ASSERT_EQ(y.samples[i], 255 - src.samples[i]);
    EXPECT_EQ(test::planeOf(f, 1), source(1));
    EXPECT_EQ(test::planeOf(f, 2), source(2));
}

TEST_F(InvertBinarizeTest, InvertTwiceIsTheIdentity)
{
    // U and V are set to 3 because chroma is left alone by default, and then the check of those
    // planes would prove nothing. Frame 1 is used so that a filter that always fetched frame 0
    // would fail.
    const AVSValue once = env.call("om_invert", {AVSValue(clip)}, {{"U", 3}, {"V", 3}});
    const PVideoFrame twice = test::frameOf(env.call("om_invert", {once}, {{"U", 3}, {"V", 3}}), 1, env);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(test::planeOf(twice, p), test::planeOf(clip->GetFrame(1, &env), p));
}

TEST_F(InvertBinarizeTest, InvertChromaRegionOnly)
{
    const PVideoFrame f = run("om_invert", {{"U", 3}, {"V", 3}, {"offX", 4}, {"offY", 2}, {"w", 8}, {"h", 6}});
    for (int p = 1; p < 3; ++p) {
        const PlaneImage out = test::planeOf(f, p), in = source(p);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                // The region is given in luma samples and halved for 4:2:0 chroma: offX 4 and w 8
                // become columns 2 to 5, offY 2 and h 6 become rows 1 to 3.
                const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
                ASSERT_EQ(out.at(x, y), inside ? 255 - in.at(x, y) : in.at(x, y)) << p << " " << x << "," << y;
            }
    }
}

TEST_F(InvertBinarizeTest, BinarizeRules)
{
    struct Case {
        int threshold;
        bool upper;
        int effective; // the clamped threshold
    } cases[] = {{128, false, 128}, {128, true, 128}, {-5, false, 0}, {300, false, 255}, {300, true, 255},
                 {0, false, 0},     {0, true, 0},     {255, false, 255}};
    const PlaneImage src = source(0);
    for (const Case& c : cases) {
        const PlaneImage y = test::planeOf(run("om_binarize", {{"threshold", c.threshold}, {"upper", c.upper}}), 0);
        for (std::size_t i = 0; i < y.samples.size(); ++i) {
            // The comparison is strict, so with threshold 128 a sample of 128 is not above: it
            // becomes 0, or 255 with upper. The clamp shows at -5, where sample 0 must still give
            // 0 because the threshold used is 0.
            const bool above = src.samples[i] > c.effective;
            ASSERT_EQ(y.samples[i], (above != c.upper) ? 255 : 0)
                << "threshold " << c.threshold << " upper " << c.upper << " sample " << int(src.samples[i]);
        }
    }
}

TEST_F(InvertBinarizeTest, FillModeReplacesTheKernel)
{
    for (const char* f : {"om_invert", "om_binarize"}) {
        // A negative plane mode fills the plane with its absolute value, so -64 gives 64
        // everywhere, whatever the filter would have computed.
        const PlaneImage y = test::planeOf(run(f, {{"Y", -64}}), 0);
        for (std::uint8_t v : y.samples) ASSERT_EQ(v, 64) << f;
    }
}

} // namespace
} // namespace om

namespace om {
namespace {

// The kernels themselves, with thresholds a filter never passes (it clamps first).
TEST(BinarizeKernels, EveryByteAndThresholdsOutsideTheRange)
{
    std::uint8_t row[256];
    for (const auto& [set, impl] : test::implementations(kernels::binarizeTable))
        for (int threshold : {-7, -1, 0, 1, 127, 254, 255, 256, 1000}) {
            for (bool above : {true, false}) {
                // The kernel writes over its own input, so the row is filled again before each
                // call. A kernel that cut the threshold to a byte would fail here: 256 would act
                // as 0 and -1 as 255, while the right results are that no byte is above 256 and
                // every byte is above -1.
                for (int i = 0; i < 256; ++i) row[i] = static_cast<std::uint8_t>(i);
                (above ? impl->above : impl->atOrBelow).kernel(row, 256, threshold, 256, 1);
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(row[i], ((i > threshold) == above) ? 255 : 0)
                        << set << " " << threshold << " " << above << " " << i;
            }
        }
}

} // namespace
} // namespace om
