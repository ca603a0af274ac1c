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

struct FilterName {
    const char* name;
    Rule rule;
};

constexpr FilterName filters[] = {
    {"om_expand", Rule::Largest},
    {"om_inpand", Rule::Smallest},
    {"om_inflate", Rule::Brighter},
    {"om_deflate", Rule::Darker},
};

constexpr std::uint8_t unwritten = 0x77;

std::uint8_t hashed(int p, int x, int y)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u ^
                      static_cast<std::uint32_t>(p) * 977u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<std::uint8_t>(h >> 24);
}

struct MorphologyFilterTest : ::testing::Test {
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

TEST_F(MorphologyFilterTest, DefaultsWorkOnLumaWithoutLimitAndWriteNoChroma)
{
    for (const FilterName& f : filters) {
        const PVideoFrame out = run(f.name);
        EXPECT_EQ(test::planeOf(out, 0), test::reference(source(0), f.rule, Neighbourhood::Square, 255)) << f.name;
        EXPECT_TRUE(allEqual(test::planeOf(out, 1), unwritten)) << f.name;
        EXPECT_TRUE(allEqual(test::planeOf(out, 2), unwritten)) << f.name;
    }
}

TEST_F(MorphologyFilterTest, ThresholdsAreClampedAndChromaUsesThC)
{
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
    for (const FilterName& f : {filters[0], filters[1]}) {
        for (auto [mode, n] : modes) {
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
        for (const char* mode : {"Square", "Both", "HORIZONTAL", "", "cross", "square ", " vertical"}) {
            try {
                env.call(f, {AVSValue(clip)}, {{"mode", mode}});
                ADD_FAILURE() << f << " accepted mode '" << mode << "'";
            } catch (const AvisynthError& e) {
                EXPECT_STREQ(e.msg, message) << f << " mode '" << mode << "'";
            }
        }
    }
}

// The region is the whole picture to the kernel: the samples around it are neither
// read (the result is that of the region alone) nor written.
TEST_F(MorphologyFilterTest, RegionIsTheWholePictureAndNothingAroundItIsWritten)
{
    const int x0 = 10, y0 = 6, w = 24, h = 16;
    for (const FilterName& f : filters) {
        const PVideoFrame out =
            run(f.name, {{"offX", x0}, {"offY", y0}, {"w", w}, {"h", h}, {"U", 3}, {"V", 3}, {"thC", 90}});
        for (int p = 0; p < 3; ++p) {
            const int s = p == 0 ? 1 : 2;
            const PlaneImage in = source(p), result = test::planeOf(out, p);
            const PlaneImage region =
                test::makePlane(w / s, h / s, [&](int x, int y) { return in.at(x0 / s + x, y0 / s + y); });
            const PlaneImage expected = test::reference(region, f.rule, Neighbourhood::Square, p == 0 ? 255 : 90);
            for (int y = 0; y < result.height; ++y)
                for (int x = 0; x < result.width; ++x) {
                    const int rx = x - x0 / s, ry = y - y0 / s;
                    const bool inside = rx >= 0 && rx < w / s && ry >= 0 && ry < h / s;
                    ASSERT_EQ(result.at(x, y), inside ? expected.at(rx, ry) : unwritten)
                        << f.name << " plane " << p << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(MorphologyFilterTest, ZeroSizedRegionWritesNothing)
{
    for (const FilterName& f : filters)
        for (auto [w, h] : {std::pair{0, 16}, std::pair{16, 0}}) {
            const PVideoFrame out = run(f.name, {{"w", w}, {"h", h}, {"U", 3}, {"V", 3}});
            for (int p = 0; p < 3; ++p) EXPECT_TRUE(allEqual(test::planeOf(out, p), unwritten)) << f.name;
        }
}

// The priority of the variant the filter's kernels give a region of this width, with
// the arguments bound on a host reporting these flags.
template <class F>
int chosenPriority(int hostFlags, std::vector<std::pair<std::string, AVSValue>> named, int regionWidth)
{
    server::Environment env;
    env.overrideCpuFlags(hostFlags);
    const PClip clip = test::makeClip(env, 64, 16, 1, [](int, int, int, int) { return 0; });
    const Signature s = F::signature();
    std::vector<AVSValue> args(s.size());
    args[0] = AVSValue(clip);
    for (auto& [name, v] : named)
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i].nameRef() == name) args[i] = v;
    const F filter(bindArguments(AVSValue(args.data(), static_cast<int>(args.size())), s, &env));
    static std::uint8_t buffer[64];
    const auto* v = filter.ownKernels().pickVariant(Constraint::query(filter.cpuFlags(), regionWidth, 4, buffer, 64));
    return v ? v->priority : -1;
}

TEST(MorphologySelection, OptimisedSquareNeedsIsseAndWidthsOfEight)
{
    if (!cpu::optimisedVariantsBuilt) GTEST_SKIP() << "only plain variants on this processor";
    const int isse = HOST_CPU_MMX | HOST_CPU_INTEGER_SSE, isse3dnow = isse | HOST_CPU_3DNOW;
    EXPECT_EQ(chosenPriority<Expand>(isse, {}, 720), 1);
    EXPECT_EQ(chosenPriority<Inpand>(isse, {}, 360), 1);
    EXPECT_EQ(chosenPriority<Expand>(isse, {}, 8), 1);
    EXPECT_EQ(chosenPriority<Inpand>(isse3dnow, {}, 720), 2);
    EXPECT_EQ(chosenPriority<Expand>(isse, {}, 724), 0);
    EXPECT_EQ(chosenPriority<Expand>(isse3dnow, {{"isse", false}}, 720), 0);
    EXPECT_EQ(chosenPriority<Inpand>(HOST_CPU_MMX | HOST_CPU_3DNOW, {}, 720), 0);
    for (const char* mode : {"horizontal", "vertical", "both"})
        EXPECT_EQ(chosenPriority<Expand>(isse3dnow, {{"mode", mode}}, 720), 0) << mode;
    EXPECT_EQ(chosenPriority<Inflate>(isse3dnow, {}, 720), 0);
    EXPECT_EQ(chosenPriority<Deflate>(isse3dnow, {}, 720), 0);
    EXPECT_EQ(chosenPriority<Expand>(isse, {{"mode", "Square"}}, 720), -1); // refused: no kernel
}

// A 720 x 576 frame through the optimised variant (luma 720, chroma 360 wide) and
// through the plain one: the same bytes, borders included.
TEST(MorphologySelection, OptimisedFramesEqualPlainFrames)
{
    if (!cpu::optimisedVariantsBuilt) GTEST_SKIP() << "only plain variants on this processor";
    server::Environment env;
    ASSERT_TRUE(env.GetCPUFlags() & HOST_CPU_INTEGER_SSE);
    test::registerFilter<Expand>(env);
    test::registerFilter<Inpand>(env);
    const PClip clip = test::makeClip(env, 720, 576, 1, [](int, int p, int x, int y) {
        return static_cast<std::uint8_t>((x / 7 + y / 5) % 3 == 0 ? hashed(p, x, y) : 128);
    });
    for (const char* f : {"om_expand", "om_inpand"}) {
        std::vector<std::pair<std::string, AVSValue>> named{{"thY", 30}, {"thC", 200}, {"U", 3}, {"V", 3}};
        const PVideoFrame optimised = test::frameOf(env.call(f, {AVSValue(clip)}, named), 0, env);
        named.emplace_back("isse", false);
        const PVideoFrame plain = test::frameOf(env.call(f, {AVSValue(clip)}, named), 0, env);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(test::planeOf(optimised, p), test::planeOf(plain, p)) << f << " " << p;
    }
}

} // namespace
} // namespace om
