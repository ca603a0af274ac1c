// om_expand, om_inpand, om_inflate and om_deflate end to end through the host: the
// thresholds per plane, the modes and their errors, the region, and the choice of the
// optimised "square" variant.

#include <gtest/gtest.h>

#include <cstring>

#include "filters/morphology/average.h"
#include "filters/morphology/extremum.h"
#include "frameserver/env/environment.h"
#include "kernels/cpu_features.h"
#include "tests/morphology/reference.h"
#include "tests/support/clips.h"

namespace om {
namespace {

using test::PlaneImage;
using test::Rule;

// Ties a filter's script name to the rule that test::reference applies for it. The tests run the
// name through the host and compare the resulting planes with the slow reference computed from the
// same source samples.
struct FilterName {
    const char* name;
    Rule rule;
};

// The order matters: the mode test takes entries 0 and 1 as the two filters to run with a mode, so
// a new entry belongs at the end.
constexpr FilterName filters[] = {
    {"om_expand", Rule::Largest},
    {"om_inpand", Rule::Smallest},
    {"om_inflate", Rule::Brighter},
    {"om_deflate", Rule::Darker},
};

// What a host's new frame held before: the filter must write over all of it, with
// its results, or with luma 0 and chroma 128 where it has none.
constexpr std::uint8_t unwritten = 0x77;
// Both values differ from `unwritten` (0x77 is 119), so a sample the filter skipped can't pass for
// a cleared one.
constexpr std::uint8_t cleared(int plane) { return plane == 0 ? 0 : 128; }

// Depends on nothing but plane and position, so source() can fetch the frame again and get the
// samples the filter saw. Mixing in the plane number keeps a mix-up of planes from going
// unnoticed.
std::uint8_t hashed(int p, int x, int y)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u ^
                      static_cast<std::uint32_t>(p) * 977u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<std::uint8_t>(h >> 24);
}

struct MorphologyFilterTest : ::testing::Test {
    // Must stay declared before `clip`: members are initialised in this order and the clip's
    // initialiser uses the environment. Destruction runs the other way, so the clip is released
    // first.
    server::Environment env;
    static constexpr int width = 64, height = 48;
    PClip clip = test::makeClip(env, width, height, 1, [](int, int p, int x, int y) { return hashed(p, x, y); });

    void SetUp() override
    {
        test::registerFilter<Expand>(env);
        test::registerFilter<Inpand>(env);
        test::registerFilter<Inflate>(env);
        test::registerFilter<Deflate>(env);
    }
    PlaneImage source(int plane) { return test::planeOf(clip->GetFrame(0, &env), plane); }

    // The frame of one call. The host's next new frame of this size is first filled
    // with `unwritten` and given back, so that what the filter does not write shows.
    PVideoFrame run(const char* f, std::vector<std::pair<std::string, AVSValue>> named = {})
    {
        const AVSValue c = env.call(f, {AVSValue(clip)}, named);
        {
            // Made after the filter is created and released at the closing brace, before the frame
            // is requested. Held any longer, its memory could not be handed out again for the
            // filter's output.
            PVideoFrame spare = env.NewVideoFrame(test::yv12Info(width, height));
            for (int id : {PLANAR_Y, PLANAR_U, PLANAR_V})
                std::memset(spare->GetWritePtr(id), unwritten,
                            static_cast<std::size_t>(spare->GetPitch(id)) * spare->GetHeight(id));
        }
        return test::frameOf(c, 0, env);
    }
};

bool allEqual(const PlaneImage& p, std::uint8_t value)
{
    for (std::uint8_t s : p.samples)
        if (s != value) return false;
    return true;
}

TEST_F(MorphologyFilterTest, DefaultsWorkOnLumaWithoutLimitAndClearChroma)
{
    // No thresholds are passed, and the expected limit is 255, the largest difference two 8-bit
    // samples can have, so it never cuts a result.
    for (const FilterName& f : filters) {
        const PVideoFrame out = run(f.name);
        EXPECT_EQ(test::planeOf(out, 0), test::reference(source(0), f.rule, Neighbourhood::Square, 255)) << f.name;
        EXPECT_TRUE(allEqual(test::planeOf(out, 1), cleared(1))) << f.name;
        EXPECT_TRUE(allEqual(test::planeOf(out, 2), cleared(2))) << f.name;
    }
}

TEST_F(MorphologyFilterTest, ThresholdsAreClampedAndChromaUsesThC)
{
    // The values tell clamping from wrapping to a byte: 300 must act as 255 where a wrap would
    // give 44, and -5 as 0 where a wrap would give 251.
    struct Case {
        const char* name;
        Rule rule;
        int thY, thC;
        int effectiveY, effectiveC;
    } cases[] = {
        {"om_expand", Rule::Largest, -5, 300, 0, 255},   {"om_inpand", Rule::Smallest, 300, -5, 255, 0},
        {"om_inflate", Rule::Brighter, -1, 20, 0, 20},   {"om_deflate", Rule::Darker, 17, 256, 17, 255},
        {"om_expand", Rule::Largest, 40, 3, 40, 3},      {"om_deflate", Rule::Darker, 1000, -1000, 255, 0},
    };
    for (const Case& c : cases) {
        // U and V at 3 have the chroma planes filtered; left at their defaults they would be
        // cleared, and thC would have nothing to act on.
        const PVideoFrame out = run(c.name, {{"thY", c.thY}, {"thC", c.thC}, {"U", 3}, {"V", 3}});
        EXPECT_EQ(test::planeOf(out, 0), test::reference(source(0), c.rule, Neighbourhood::Square, c.effectiveY))
            << c.name << " thY " << c.thY;
        for (int p : {1, 2})
            EXPECT_EQ(test::planeOf(out, p), test::reference(source(p), c.rule, Neighbourhood::Square, c.effectiveC))
                << c.name << " thC " << c.thC << " plane " << p;
    }
    // Clamped to 0, the luma plane is a copy.
    EXPECT_EQ(test::planeOf(run("om_inflate", {{"thY", -1}}), 0), source(0));
}

TEST_F(MorphologyFilterTest, ModesChooseTheNeighbourhood)
{
    const std::pair<const char*, Neighbourhood> modes[] = {{"square", Neighbourhood::Square},
                                                           {"horizontal", Neighbourhood::Horizontal},
                                                           {"vertical", Neighbourhood::Vertical},
                                                           {"both", Neighbourhood::Both}};
    // The reference ignores the neighbourhood for inflate and deflate, so only the two extremum
    // filters can tell one mode from another.
    for (const FilterName& f : {filters[0], filters[1]}) {
        for (auto [mode, n] : modes) {
            // thY is lowered and thC is not, so plane 1 is expected with 255: a luma threshold of
            // 60 must not reach chroma.
            const PVideoFrame out = run(f.name, {{"mode", mode}, {"thY", 60}, {"U", 3}});
            EXPECT_EQ(test::planeOf(out, 0), test::reference(source(0), f.rule, n, 60)) << f.name << " " << mode;
            EXPECT_EQ(test::planeOf(out, 1), test::reference(source(1), f.rule, n, 255)) << f.name << " " << mode;
        }
    }
}

TEST_F(MorphologyFilterTest, UnknownModesFailWithTheFunctionsMessage)
{
    const std::pair<const char*, const char*> functions[] = {{"om_expand", "om_expand : error, unknown mode"},
                                                             {"om_inpand", "om_inpand : error, unknown mode"}};
    for (auto [f, message] : functions) {
        // Near misses on purpose: other letter case, an empty name, a space before or after. A
        // mode has to match exactly.
        for (const char* mode : {"Square", "Both", "HORIZONTAL", "", "cross", "square ", " vertical"}) {
            try {
                env.call(f, {AVSValue(clip)}, {{"mode", mode}});
                // Reached only when the call returns normally. No frame is requested, so the error
                // has to come from creating the filter.
                ADD_FAILURE() << f << " accepted mode '" << mode << "'";
            } catch (const AvisynthError& e) {
                EXPECT_STREQ(e.msg, message) << f << " mode '" << mode << "'";
            }
        }
    }
}

// The region is the whole picture to the kernel: the samples around it are neither
// read (the result is that of the region alone) nor written.
TEST_F(MorphologyFilterTest, RegionIsTheWholePictureAndEverythingAroundItIsCleared)
{
    // All four are even, so halving for chroma is exact: luma 24x16 at (10, 6) becomes 12x8 at (5,
    // 3).
    const int x0 = 10, y0 = 6, w = 24, h = 16;
    for (const FilterName& f : filters) {
        const PVideoFrame out =
            run(f.name, {{"offX", x0}, {"offY", y0}, {"w", w}, {"h", h}, {"U", 3}, {"V", 3}, {"thC", 90}});
        for (int p = 0; p < 3; ++p) {
            const int s = p == 0 ? 1 : 2;
            const PlaneImage in = source(p), result = test::planeOf(out, p);
            // Cutting the region out first makes the reference clamp at the region's edge. For
            // luma at x = 10 the left neighbour is then the sample at 10 itself, not the one at 9.
            const PlaneImage region =
                test::makePlane(w / s, h / s, [&](int x, int y) { return in.at(x0 / s + x, y0 / s + y); });
            const PlaneImage expected = test::reference(region, f.rule, Neighbourhood::Square, p == 0 ? 255 : 90);
            for (int y = 0; y < result.height; ++y)
                for (int x = 0; x < result.width; ++x) {
                    // Position relative to the region; negative to the left of it or above it.
                    // Luma columns 10 to 33 and rows 6 to 21 count as inside.
                    const int rx = x - x0 / s, ry = y - y0 / s;
                    const bool inside = rx >= 0 && rx < w / s && ry >= 0 && ry < h / s;
                    ASSERT_EQ(result.at(x, y), inside ? expected.at(rx, ry) : cleared(p))
                        << f.name << " plane " << p << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(MorphologyFilterTest, ZeroSizedRegionClearsTheFrame)
{
    for (const FilterName& f : filters)
        for (auto [w, h] : {std::pair{0, 16}, std::pair{16, 0}}) {
            const PVideoFrame out = run(f.name, {{"w", w}, {"h", h}, {"U", 3}, {"V", 3}});
            for (int p = 0; p < 3; ++p) EXPECT_TRUE(allEqual(test::planeOf(out, p), cleared(p))) << f.name;
        }
}

// A 720 x 576 frame through the optimised variant (luma 720, chroma 360 wide) and
// through the plain one: the same bytes, borders included.
TEST(MorphologySelection, OptimisedFramesEqualPlainFrames)
{
    if (cpu::widest() == InstructionSet::Plain) GTEST_SKIP() << "only plain kernels on this processor";
    server::Environment env;
    // Without this flag the first call might also run plain code, and the comparison would prove
    // nothing.
    ASSERT_TRUE(env.GetCPUFlags() & HOST_CPU_INTEGER_SSE);
    test::registerFilter<Expand>(env);
    test::registerFilter<Inpand>(env);
    const PClip clip = test::makeClip(env, 720, 576, 1, [](int, int p, int x, int y) {
        // Blocks of 7x5 samples, one in three noisy and the rest flat 128. As 7 shares no factor
        // with 8 or 16, block edges fall at changing positions within a vector.
        return static_cast<std::uint8_t>((x / 7 + y / 5) % 3 == 0 ? hashed(p, x, y) : 128);
    });
    for (const char* f : {"om_expand", "om_inpand"}) {
        std::vector<std::pair<std::string, AVSValue>> named{{"thY", 30}, {"thC", 200}, {"U", 3}, {"V", 3}};
        // Has to run before the loop below extends `named`, or both calls would have the features
        // switched off.
        const PVideoFrame optimised = test::frameOf(env.call(f, {AVSValue(clip)}, named), 0, env);
        // With every feature off the kernels are the plain code.
        for (const char* feature : {"mmx", "isse", "sse2", "d3now", "d3now2"}) named.emplace_back(feature, false);
        const PVideoFrame plain = test::frameOf(env.call(f, {AVSValue(clip)}, named), 0, env);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(test::planeOf(optimised, p), test::planeOf(plain, p)) << f << " " << p;
    }
}

} // namespace
} // namespace om
