// Clip formats in the framework: which formats each binding accepts and the words of
// its refusals, what a clip's description carries, how sample-valued parameters are
// scaled to the clip's depth, and the plane loop (regions, plane modes, new frames'
// unwritten samples) at every subsampling, depth and plane count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "filters/filter_list.h"
#include "framework/clip_check.h"
#include "framework/declared_parameters.h"
#include "tests/support/planar_frames.h"

namespace om {
namespace {

using test::FramePtr;
using test::PlanarHost;

// Checks the framework's handling of clip formats in three stages: which formats are accepted and
// how they are described, how 8-bit parameter values map to deeper samples, and what filters write
// into the planes. The first stage works on bare clip descriptions built here, without frames. The
// last stage binds arguments to a filter's signature, renders one frame through a fake host and
// compares it with a formula for each sample. A second filter built from the same parameters is
// often used as a probe that tells where the regions lie. Expected values are computed in the
// tests, so the rounding here and in the framework must agree.
VideoInfo clipOf(int pixelType, int width = 64, int height = 48)
{
    VideoInfo vi;
    vi.width = width;
    vi.height = height;
    vi.num_frames = 1;
    vi.pixel_type = pixelType;
    return vi;
}

constexpr int planar(int generic, int bits) { return VideoInfo::planarFormat(generic, bits); }

// Returns the refusal for one clip, or for two when second is given, and an empty string when the
// clips are accepted. The name om_f is what each message begins with.
std::string problemOf(AcceptedFormats accepted, const VideoInfo& first, const VideoInfo* second = nullptr)
{
    return clipProblem("om_f", accepted, &first, second, second != nullptr, nullptr, false);
}

TEST(ClipFormats, EachBindingAcceptsItsFormatsAndNamesWhatItRefuses)
{
    using V = VideoInfo;
    // One row for each format, with a column for each accepted set. The row for 10-bit 4:1:1 is
    // refused by all three sets although its 8-bit form is accepted by two, so depth and
    // subsampling cannot be judged apart from each other.
    struct Case {
        int pixelType;
        const char* words; // the format as a refusal names it
        bool yv12, planar, planar8; // accepted by each set
    } cases[] = {
        {V::CS_YV12, "8-bit 4:2:0", true, true, true},
        {V::CS_I420, "8-bit 4:2:0", true, true, true},
        {V::CS_YV16, "8-bit 4:2:2", false, true, true},
        {V::CS_YV24, "8-bit 4:4:4", false, true, true},
        {V::CS_YV411, "8-bit 4:1:1", false, true, true},
        {V::CS_Y8, "8-bit greyscale", false, true, true},
        {V::CS_RGBP, "8-bit planar RGB", false, true, true},
        {planar(V::CS_GENERIC_YUV420, 10), "10-bit 4:2:0", false, true, false},
        {planar(V::CS_GENERIC_YUV422, 12), "12-bit 4:2:2", false, true, false},
        {planar(V::CS_GENERIC_YUV444, 14), "14-bit 4:4:4", false, true, false},
        {planar(V::CS_GENERIC_Y, 16), "16-bit greyscale", false, true, false},
        {planar(V::CS_GENERIC_RGBP, 16), "16-bit planar RGB", false, true, false},
        {planar(V::CS_GENERIC_YUV411, 10), "10-bit 4:1:1", false, false, false},
        {planar(V::CS_GENERIC_YUV444, 32), "32-bit float 4:4:4", false, false, false},
        {planar(V::CS_GENERIC_Y, 32), "32-bit float greyscale", false, false, false},
        {planar(V::CS_GENERIC_RGBP, 32), "32-bit float planar RGB", false, false, false},
        // Planar YUV with alpha has the alpha bit in place of the YUV one.
        {planar((V::CS_GENERIC_YUV420 & ~V::CS_YUV) | V::CS_YUVA, 10), "10-bit 4:2:0 with alpha", false, false, false},
        {planar((V::CS_GENERIC_YUV444 & ~V::CS_YUV) | V::CS_YUVA, 8), "8-bit 4:4:4 with alpha", false, false, false},
        {planar(V::CS_PLANAR | V::CS_BGR | V::CS_RGBA_TYPE, 16), "16-bit planar RGB with alpha", false, false, false},
        {V::CS_YUY2, "packed YUY2", false, false, false},
        {V::CS_BGR24, "packed RGB24", false, false, false},
        {V::CS_BGR32, "packed RGB32", false, false, false},
        {V::CS_BGR24 | V::CS_Sample_Bits_16, "packed RGB48", false, false, false},
        {V::CS_BGR32 | V::CS_Sample_Bits_16, "packed RGB64", false, false, false},
        {V::CS_PLANAR | V::CS_YUV | 5, "an unknown format (pixel type 0xA0000005)", false, false, false},
    };
    // The member pointer chooses the column of Case that belongs to the set, so one loop serves
    // all three. For Planar8 and 10-bit 4:2:0, c.*s.accepted reads planar8, which is false.
    const struct {
        AcceptedFormats set;
        bool Case::*accepted;
        const char* accepts; // words of the refusal naming what is accepted
    } sets[] = {
        {AcceptedFormats::Yv12, &Case::yv12, "it must be 8-bit planar 4:2:0 (YV12 or I420)"},
        {AcceptedFormats::Planar, &Case::planar, "accepted are planar YUV 4:2:0, 4:2:2 and 4:4:4, greyscale and "
                                                 "planar RGB at 8, 10, 12, 14 or 16 bits, and 8-bit 4:1:1"},
        {AcceptedFormats::Planar8, &Case::planar8, "this function takes 8-bit clips only"},
    };
    for (const Case& c : cases)
        for (const auto& s : sets) {
            const VideoInfo vi = clipOf(c.pixelType);
            // The yes-or-no answer and the message come from two functions, which have to agree on
            // every pair of format and set.
            EXPECT_EQ(accepts(s.set, vi), c.*s.accepted) << c.words;
            const std::string problem = problemOf(s.set, vi);
            if (c.*s.accepted) {
                EXPECT_EQ(problem, "") << c.words;
            } else {
                // rfind with position 0 tests whether the message starts with this text, so
                // whatever follows the compared words is left open.
                EXPECT_EQ(problem.rfind(std::string("om_f: the clip is ") + c.words + "; " + s.accepts, 0), 0u)
                    << problem;
            }
        }
}

TEST(ClipFormats, SizesMustBeWholeChromaSamples)
{
    using V = VideoInfo;
    // Sizes on both sides of each rule. For 4:1:1 a width of 66 leaves half a chroma sample and is
    // refused, while 68 gives 17 whole ones, and an odd height is fine because each row has its
    // own chroma. The 8-bit 4:2:0 messages give the size alone; the others add the format after
    // it.
    struct Case {
        int pixelType, width, height;
        const char* problem; // "" when accepted
    } cases[] = {
        {V::CS_YV12, 63, 48, "om_f: the clip is 63x48; width and height must be even and positive for 4:2:0"},
        {V::CS_YV12, 64, 47, "om_f: the clip is 64x47; width and height must be even and positive for 4:2:0"},
        {planar(V::CS_GENERIC_YUV420, 10), 64, 47,
         "om_f: the clip is 64x47 10-bit 4:2:0; width and height must be even and positive for 4:2:0"},
        {V::CS_YV16, 63, 48,
         "om_f: the clip is 63x48 8-bit 4:2:2; width and height must be positive and the width a multiple of 2 for "
         "4:2:2"},
        {planar(V::CS_GENERIC_YUV422, 16), 62, 47, ""}, // 4:2:2 has every row
        {V::CS_YV411, 66, 48,
         "om_f: the clip is 66x48 8-bit 4:1:1; width and height must be positive and the width a multiple of 4 for "
         "4:1:1"},
        {V::CS_YV411, 68, 7, ""},
        {V::CS_YV24, 63, 47, ""},
        {planar(V::CS_GENERIC_Y, 12), 1, 1, ""},
        {planar(V::CS_GENERIC_RGBP, 16), 0, 48, "om_f: the clip is 0x48 16-bit planar RGB; width and height must be positive"},
    };
    for (const Case& c : cases) EXPECT_EQ(problemOf(AcceptedFormats::Planar, clipOf(c.pixelType, c.width, c.height)), c.problem);
}

TEST(ClipFormats, EveryClipHasTheFirstClipsSizeAndFormat)
{
    using V = VideoInfo;
    const VideoInfo deep = clipOf(planar(V::CS_GENERIC_YUV422, 16));
    // Same size and subsampling as the first clip, so the depth alone causes the refusal.
    const VideoInfo tenBit = clipOf(planar(V::CS_GENERIC_YUV422, 10));
    EXPECT_EQ(problemOf(AcceptedFormats::Planar, deep, &tenBit),
              "om_f: the second clip is 64x48 10-bit 4:2:2 but the first is 64x48 16-bit 4:2:2; all clips must have "
              "the same size and format");
    // Here the format is equal and only the width differs.
    const VideoInfo smaller = clipOf(planar(V::CS_GENERIC_YUV422, 16), 32, 48);
    EXPECT_EQ(problemOf(AcceptedFormats::Planar, deep, &smaller).rfind(
                  "om_f: the second clip is 32x48 16-bit 4:2:2 but the first is 64x48 16-bit 4:2:2", 0),
              0u);
    // Both formats are accepted on their own, as the table of the first test shows, so the refusal
    // can only come from their difference.
    const VideoInfo grey = clipOf(V::CS_Y8), rgb = clipOf(V::CS_RGBP);
    EXPECT_NE(problemOf(AcceptedFormats::Planar, grey, &rgb), "");
    // The two 8-bit 4:2:0 plane orders mix: the frames say where their planes are.
    const VideoInfo yv12 = clipOf(V::CS_YV12), i420 = clipOf(V::CS_I420);
    EXPECT_EQ(problemOf(AcceptedFormats::Yv12, yv12, &i420), "");
}

TEST(ClipFormats, TheDescriptionCarriesDepthSubsamplingAndPlanes)
{
    using V = VideoInfo;
    // The shifts are powers of two between luma and chroma: 2 for 4:1:1 means that 64 luma columns
    // have 16 chroma columns. Greyscale and planar RGB have no subsampling and report 0.
    struct Case {
        int pixelType;
        int bits, shiftX, shiftY, planes;
        bool rgb;
    } cases[] = {
        {V::CS_YV12, 8, 1, 1, 3, false},
        {V::CS_I420, 8, 1, 1, 3, false},
        {planar(V::CS_GENERIC_YUV422, 10), 10, 1, 0, 3, false},
        {planar(V::CS_GENERIC_YUV444, 12), 12, 0, 0, 3, false},
        {V::CS_YV411, 8, 2, 0, 3, false},
        {planar(V::CS_GENERIC_Y, 14), 14, 0, 0, 1, false},
        {planar(V::CS_GENERIC_RGBP, 16), 16, 0, 0, 3, true},
        // Refused formats are described as 8-bit 4:2:0: a filter built before the
        // check then stays within the depths it knows.
        {planar(V::CS_GENERIC_YUV444, 32), 8, 1, 1, 3, false},
        {V::CS_YUY2, 8, 1, 1, 3, false},
    };
    for (const Case& c : cases) {
        const ClipInfo info = clipInfoOf(clipOf(c.pixelType, 64, 48));
        EXPECT_EQ(info.bits, c.bits) << std::hex << c.pixelType;
        // Depths above 8 bits are stored in 16-bit samples, whatever the exact depth. A refused
        // 32-bit clip is described with 8 bits and so with 8-bit samples.
        EXPECT_EQ(info.sampleType, c.bits > 8 ? SampleType::U16 : SampleType::U8) << std::hex << c.pixelType;
        EXPECT_EQ(info.chromaShiftX, c.shiftX) << std::hex << c.pixelType;
        EXPECT_EQ(info.chromaShiftY, c.shiftY) << std::hex << c.pixelType;
        EXPECT_EQ(info.planeCount, c.planes) << std::hex << c.pixelType;
        EXPECT_EQ(info.planarRgb, c.rgb) << std::hex << c.pixelType;
        EXPECT_EQ(info.maximum(), (1 << c.bits) - 1);
        // The size is carried over for refused formats too.
        EXPECT_EQ(info.width, 64);
        EXPECT_EQ(info.height, 48);
    }
}

// ---- sample-valued parameters ------------------------------------------------------

constexpr int depths[] = {8, 10, 12, 14, 16};

TEST(SampleScale, ValuesAndLevelsAgainstTheRealNumbersTheyStandFor)
{
    for (const int bits : depths) {
        const std::int32_t m = (1 << bits) - 1;
        for (std::int32_t v = 0; v <= 255; ++v) {
            // A value is scaled by m / 255 and rounded: 128 at 10 bits is 128 * 1023 / 255 =
            // 513.5, which gives 514. A level is one less than the scaled next value: 129 gives
            // 517.5, rounded to 518, less one is 517.
            const auto value = static_cast<std::int32_t>(std::lround(v * double(m) / 255.0));
            // The minimum matters for v = 255, where the next step lies beyond the range: at 10
            // bits 256 scales to 1027, and 1026 has to be cut to 1023.
            const auto level = std::min<std::int32_t>(m, static_cast<std::int32_t>(std::lround((v + 1) * double(m) / 255.0)) - 1);
            ASSERT_EQ(sampleParameter(v, SampleKind::Value, m, false), value) << bits << " bits, value " << v;
            ASSERT_EQ(sampleParameter(v, SampleKind::Level, m, false), level) << bits << " bits, level " << v;
            // At 8 bits the factor is 1, so both kinds have to leave the number alone.
            if (bits == 8) {
                ASSERT_EQ(value, v);
                ASSERT_EQ(level, v);
            }
            // 65535 / 255 is exactly 257, so nothing is rounded at 16 bits and whole multiples can
            // be expected.
            if (bits == 16) {
                ASSERT_EQ(value, v * 257);
                ASSERT_EQ(level, std::min(m, (v + 1) * 257 - 1));
            }
            // The level is the top of the step: the next value's scaled sample lies above it.
            if (v < 255) {
                ASSERT_LT(level, sampleParameter(v + 1, SampleKind::Value, m, false));
            }
        }
    }
}

TEST(SampleScale, OutOfRangeIntegersAndTheClipsOwnScale)
{
    // Without clipscale the number is first limited to 0..255 and then scaled: -1 as a level at 12
    // bits counts as 0, whose step ends at 16 - 1 = 15. With clipscale it is only limited to the
    // clip's range, so 300 stays 300 at 10 bits and 1024 becomes 1023. The kind None is neither
    // scaled nor limited, with or without clipscale.
    struct Case {
        std::int64_t v;
        SampleKind kind;
        int bits;
        bool clipScale;
        std::int32_t expected;
    } cases[] = {
        {-5, SampleKind::Value, 16, false, 0},       {300, SampleKind::Value, 16, false, 65535},
        {300, SampleKind::Level, 10, false, 1023},   {-1, SampleKind::Level, 12, false, 15},
        {300, SampleKind::Value, 10, true, 300},     {300, SampleKind::Level, 10, true, 300},
        {70000, SampleKind::Value, 16, true, 65535}, {-7, SampleKind::Level, 16, true, 0},
        {1023, SampleKind::Value, 10, true, 1023},   {1024, SampleKind::Value, 10, true, 1023},
        {-40, SampleKind::None, 16, true, -40},      {70000, SampleKind::None, 10, false, 70000},
        {300, SampleKind::Value, 8, true, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sampleParameter(c.v, c.kind, (1 << c.bits) - 1, c.clipScale), c.expected)
            << c.v << " at " << c.bits << " bits, clipscale " << c.clipScale;
}

// One parameter of each kind, so that a single fill shows the level, the value and the plain
// integer side by side. The default 300 of count lies above 255 to show that plain integers are
// not limited.
struct Kinds {
    static constexpr FrameLayout layout = layouts::inPlaceOneClip;
    static auto declaredParameters()
    {
        return std::tuple{levelParameter("level", 10, &Kinds::level), valueParameter("value", 255, &Kinds::value),
                          integerParameter("count", 300, &Kinds::count)};
    }
    std::int32_t level = 0, value = 0, count = 0;
};

TEST(SampleScale, DeclaredParametersScaleByTheirKindAndKeepDefaultsUnderClipScale)
{
    const Signature s = declaredSignature<Kinds>();
    const ClipInfo tenBit = test::formatOf(10, 1, 0);
    // In the third row clipscale keeps the given level at 128, but the value that was not given
    // still becomes 1023 and not 255, because a default is written for 8 bits. In the last row
    // 5000 is limited to the 10-bit maximum.
    struct Case {
        std::vector<std::pair<std::string, Argument>> named;
        std::int32_t level, value, count;
    } cases[] = {
        {{}, 43, 1023, 300}, // round(11 * 1023 / 255) - 1, 1023: the defaults' 8-bit meaning
        {{{"level", Argument::ofInt(128)}, {"value", Argument::ofInt(128)}}, 517, 514, 300},
        {{{"level", Argument::ofInt(128)}, {"count", Argument::ofInt(-2)}, {"clipscale", Argument::ofBool(true)}},
         128, 1023, -2},
        {{{"value", Argument::ofInt(5000)}, {"clipscale", Argument::ofBool(true)}}, 43, 1023, 300},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so no value can be left over from the one before.
        Kinds k;
        fillDeclared(k, test::bindFor(s, tenBit, c.named));
        EXPECT_EQ(k.level, c.level);
        EXPECT_EQ(k.value, c.value);
        EXPECT_EQ(k.count, c.count);
    }
}

// ---- the plane loop ------------------------------------------------------------------

// A sample pattern that reaches the depth's maximum and varies along both axes.
std::int32_t texture(const ClipInfo& c, int plane, int x, int y)
{
    // The product is unsigned and wraps, and the remainder by a power of two keeps its low bits,
    // so the result lies in 0..maximum. Both 37 and the multiplier are odd, so within a row of 64
    // samples no value occurs twice, even at 8 bits, and a shift by one column changes every
    // sample.
    return static_cast<std::int32_t>((x * 37 + y * 101 + plane * 59) * 2654435761u % (c.maximum() + 1u));
}

// Gives a format the common size of the plane tests. 64 divides by 4 and 48 by 2, so every
// subsampling used here gets whole chroma samples; the second frame is there for the tests that
// render frame 1.
ClipInfo sized(ClipInfo c)
{
    c.width = 64;
    c.height = 48;
    c.frameCount = 2;
    return c;
}

// The right and lower edges are exclusive, so a region of width or height 0 contains nothing.
bool inside(const Region& r, int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

TEST(FilterFormats, ChromaRegionsFollowTheSubsampling)
{
    // Both luma edges are shifted down and the width is their difference. Columns 3 to 24 at 4:2:0
    // become 1 and 12, so the width is 11 and not 21 / 2. At 4:1:1 columns 4 to 7 both become 1,
    // which leaves a width of 0 while the height stays.
    struct Case {
        int shiftX, shiftY, planes;
        int offX, offY, w, h;
        Region chroma, chromaPlane;
    } cases[] = {
        {1, 1, 3, 3, 5, 21, 9, {1, 2, 11, 5}, {0, 0, 32, 24}}, // 4:2:0 rounds as it always did
        {1, 0, 3, 3, 5, 21, 9, {1, 5, 11, 9}, {0, 0, 32, 48}},
        {0, 0, 3, 3, 5, 21, 9, {3, 5, 21, 9}, {0, 0, 64, 48}}, // 4:4:4: luma's region
        {2, 0, 3, 3, 5, 21, 9, {0, 5, 6, 9}, {0, 0, 16, 48}},  // luma 3..23: chroma 0..5
        {2, 0, 3, 4, 0, 3, 48, {1, 0, 0, 48}, {0, 0, 16, 48}}, // narrower than one chroma sample
        {0, 0, 1, 3, 5, 21, 9, {0, 0, 0, 0}, {0, 0, 0, 0}},    // greyscale has no chroma
    };
    for (const Case& c : cases) {
        const ClipInfo clip = sized(test::formatOf(10, c.shiftX, c.shiftY, c.planes));
        const Invert f(test::bindFor(Invert::signature(), clip,
                                     {{"offX", Argument::ofInt(c.offX)}, {"offY", Argument::ofInt(c.offY)},
                                      {"w", Argument::ofInt(c.w)}, {"h", Argument::ofInt(c.h)}}));
        // The request lies inside the 64x48 luma plane, so it must come back unchanged.
        EXPECT_EQ(f.region(0), (Region{c.offX, c.offY, c.w, c.h}));
        // Greyscale goes through the same loop: asking for planes 1 and 2 is allowed there and
        // gives empty rectangles.
        for (int p = 1; p < 3; ++p) {
            EXPECT_EQ(f.region(p), c.chroma) << c.shiftX << "," << c.shiftY << " planes " << c.planes;
            EXPECT_EQ(f.planeSize(p), c.chromaPlane) << c.shiftX << "," << c.shiftY << " planes " << c.planes;
        }
    }
}

TEST(FilterFormats, FillValuesScaleFromEightBitsOrTakeTheClipsScale)
{
    // A negative number fills with its absolute value: -200 at 16 bits is 200 * 257 = 51400. The
    // number 5 also ends up as a fill, with -5 taken in eight bits, which is 251, or 1007 at 10
    // bits. Under clipscale there is no such wrap: -5 is limited to 0, and 70000 to 65535.
    struct Case {
        int bits;
        std::int32_t y; // the script's "Y"
        bool clipScale;
        std::int32_t fill;
    } cases[] = {
        {8, -200, false, 200},  {8, 5, false, 251},      {16, -200, false, 51400}, {10, -128, false, 514},
        {10, 5, false, 1007},   {16, -1000, true, 1000}, {16, -70000, true, 65535}, {12, 5, true, 0},
    };
    for (const Case& c : cases) {
        const Invert f(test::bindFor(Invert::signature(), sized(test::formatOf(c.bits, 1, 1)),
                                     {{"Y", Argument::ofInt(c.y)}, {"clipscale", Argument::ofBool(c.clipScale)}}));
        EXPECT_EQ(f.mode(0).code, PlaneModeCode::Fill);
        EXPECT_EQ(f.mode(0).fillValue, c.fill) << c.y << " at " << c.bits << " bits";
    }
    // A filter's own default fill keeps its 8-bit meaning under clipscale.
    Signature s{positionalClip()};
    // The default of the first plane is replaced by a fill with 7. No Y is given below, so
    // although clipscale is on the result is 7 * 257 = 1799.
    appendCommonParameters(s, {PlaneModeCode::Fill, 7});
    const Invert f(test::bindFor(s, sized(test::formatOf(16, 0, 0)), {{"clipscale", Argument::ofBool(true)}}));
    EXPECT_EQ(f.mode(0).fillValue, 7 * 257);
}

// om_invert in place over a region, U processed, V filled: every format's planes, the
// region's chroma, the depth's maximum, nothing outside a plane's samples.
TEST(FilterFormats, InPlaceLoopAtEveryFormat)
{
    // Odd edges, so that chroma has to round: at 4:2:0 columns 5 to 42 become 2 to 21, and rows 3
    // to 24 become 1 to 12.
    const Region luma{5, 3, 37, 21};
    for (const test::Format& format : test::planarFormats()) {
        const ClipInfo clip = sized(format.clip);
        const std::int32_t m = clip.maximum();
        PlanarHost host;
        host.format = clip;
        host.clips[0] = test::planarClip(clip, 1, [&](int, int p, int x, int y) { return texture(clip, p, x, y); });
        // The three planes take different paths: Y keeps its default, U is processed, and V is
        // filled with 100 at 8-bit scale.
        const Parameters p = test::bindFor(Invert::signature(), clip,
                                           {{"offX", Argument::ofInt(luma.x)}, {"offY", Argument::ofInt(luma.y)},
                                            {"w", Argument::ofInt(luma.width)}, {"h", Argument::ofInt(luma.height)},
                                            {"U", Argument::ofInt(3)}, {"V", Argument::ofInt(-100)}});
        // Built from the same parameters only to ask for its regions; render makes the output
        // without it.
        const Invert probe(p);
        const FramePtr out = test::render<Invert>(p, host);
        ASSERT_TRUE(out) << format.name;
        // The host still holds the source frame, so an in-place filter has to get a copy before it
        // writes. One copy is expected, and none would mean that the source was changed.
        EXPECT_EQ(host.clips[0][0]->copiesMade, 1) << format.name << ": the source was written";
        EXPECT_TRUE(out->paddingIntact()) << format.name;
        // The script's 100 scaled by hand: at 10 bits 100 * 1023 / 255 = 401.2, so 401.
        const std::int32_t filled = static_cast<std::int32_t>(std::lround(100 * double(m) / 255.0));
        for (int plane = 0; plane < clip.planeCount; ++plane) {
            const Region r = probe.region(plane);
            for (int y = 0; y < out->planes[plane].height; ++y)
                for (int x = 0; x < out->planes[plane].width; ++x) {
                    const std::int32_t src = texture(clip, plane, x, y);
                    // Outside the region the source sample must survive, also in the filled plane.
                    // Inside it, plane 2 holds the fill value and the other planes are mirrored at
                    // the maximum, so 0 becomes m.
                    const std::int32_t expected = !inside(r, x, y) ? src : plane == 2 ? filled : m - src;
                    ASSERT_EQ(out->at(plane, x, y), expected)
                        << format.name << ", plane " << plane << " at " << x << "," << y;
                }
        }
    }
}

// New frames (om_expand): the planes left alone and the samples outside the region are
// black luma and neutral chroma at the clip's depth (planar RGB black everywhere), the
// processed samples stay within what the rule allows, and the frame is made with the
// first clip's frame as the source of its properties.
TEST(FilterFormats, NewFramesAtEveryFormat)
{
    const Region luma{8, 4, 40, 32};
    for (const test::Format& format : test::planarFormats()) {
        const ClipInfo clip = sized(format.clip);
        const std::int32_t m = clip.maximum();
        PlanarHost host;
        host.format = clip;
        // The second frame is the first one moved by a column, so a filter that fetched the wrong
        // frame would be compared with shifted samples.
        host.clips[0] = test::planarClip(clip, 2, [&](int n, int p, int x, int y) { return texture(clip, p, x + n, y); });
        const Parameters p = test::bindFor(Expand::signature(), clip,
                                           {{"offX", Argument::ofInt(luma.x)}, {"offY", Argument::ofInt(luma.y)},
                                            {"w", Argument::ofInt(luma.width)}, {"h", Argument::ofInt(luma.height)},
                                            {"thY", Argument::ofInt(40)}, {"U", Argument::ofInt(1)},
                                            {"V", Argument::ofInt(3)}});
        const Expand probe(p);
        // Renders frame 1, not frame 0; the comparisons below therefore read the texture at x + 1.
        const FramePtr out = test::render<Expand>(p, host, 1);
        ASSERT_TRUE(out) << format.name;
        EXPECT_EQ(host.newFrames, 1);
        // The new frame must be made from the frame with the same number, which is the clip's
        // second one.
        EXPECT_EQ(host.lastPropertySource, host.clips[0][1].get()) << format.name;
        EXPECT_TRUE(out->paddingIntact()) << format.name;
        // Neutral chroma is the middle of the range, 128 at 8 bits and 512 at 10. For planar RGB
        // the same planes hold colour, where black is 0.
        const std::int32_t neutral = clip.planarRgb ? 0 : 1 << (clip.bits - 1);
        const std::int32_t bound = m;
        for (int plane = 0; plane < clip.planeCount; ++plane) {
            const Region r = probe.region(plane);
            const std::int32_t cleared = plane == 0 ? 0 : neutral;
            // Only thY is given, so luma is limited and the other planes are allowed the full
            // range. At 10 bits 40 becomes 160.
            const std::int32_t limit = plane == 0 ? sampleParameter(40, SampleKind::Value, m, false) : m;
            for (int y = 0; y < out->planes[plane].height; ++y)
                for (int x = 0; x < out->planes[plane].width; ++x) {
                    const std::int32_t v = out->at(plane, x, y);
                    // Plane 1 has mode 1 and is not processed, so its whole area must hold the
                    // cleared value, inside the region as well.
                    if (plane == 1 || !inside(r, x, y)) {
                        ASSERT_EQ(v, cleared) << format.name << ", plane " << plane << " at " << x << "," << y;
                        continue;
                    }
                    // At least the sample, at most its threshold above it and the
                    // largest of the 3x3 neighbourhood (edges repeat inside the region).
                    const std::int32_t own = texture(clip, plane, x + 1, y);
                    std::int32_t largest = own;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            // Neighbours are limited to the region and not to the plane. At x =
                            // r.x the left neighbour is the sample itself, even though the plane
                            // has samples further left.
                            const int nx = std::clamp(x + dx, r.x, r.x + r.width - 1);
                            const int ny = std::clamp(y + dy, r.y, r.y + r.height - 1);
                            largest = std::max(largest, texture(clip, plane, nx + 1, ny));
                        }
                    ASSERT_GE(v, own) << format.name << ", plane " << plane << " at " << x << "," << y;
                    // These are bounds and not the exact result: the test leaves the filter's rule
                    // open but rejects a sample above its neighbourhood, its threshold or the
                    // depth.
                    ASSERT_LE(v, std::min({largest, own + limit, bound})) << format.name << ", plane " << plane;
                }
        }
    }
}

// om_binarize's threshold is a level: at every depth the samples of step 128 and below
// become 0, those above it the full mask; with clipscale the threshold is the clip's own.
TEST(FilterFormats, BinarizeThresholdAtEveryDepth)
{
    for (const int bits : depths) {
        const ClipInfo clip = sized(test::formatOf(bits, 0, 0, 1));
        const std::int32_t m = clip.maximum();
        for (const bool clipScale : {false, true}) {
            // m / 3 is the clip's own scale, 341 at 10 bits, a number that would be limited to 255
            // if clipscale were ignored.
            const std::int32_t given = clipScale ? m / 3 : 128;
            // The top of 8-bit step 128, or the clip's own value.
            const std::int32_t top = clipScale ? given : static_cast<std::int32_t>(std::lround(129 * double(m) / 255.0)) - 1;
            PlanarHost host;
            host.format = clip;
            // The samples count upwards through the rows and wrap at the maximum. Row 0 starts at
            // top - 32, so column 32 holds exactly top and must become 0, and column 33 holds top
            // + 1 and must become the mask. The 3072 samples cover every value at 8 and 10 bits.
            host.clips[0] = test::planarClip(clip, 1, [&](int, int, int x, int y) { return (top - 32 + x + 64 * y) & m; });
            const FramePtr out = test::render<Binarize>(
                test::bindFor(Binarize::signature(), clip,
                              {{"threshold", Argument::ofInt(given)}, {"clipscale", Argument::ofBool(clipScale)}}),
                host);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    const std::int32_t src = (top - 32 + x + 64 * y) & m;
                    ASSERT_EQ(out->at(0, x, y), src > top ? m : 0) << bits << " bits, clipscale " << clipScale << ", sample " << src;
                }
        }
    }
}

// Every filter on every plane at every format it takes: built without an error, its
// samples within the depth, nothing written outside a plane's samples, the sources as
// they were.
TEST(FilterFormats, EveryFilterAtEveryFormat)
{
    using Run = void (*)(const test::Format&);
    // The outer lambda is called once for each filter type and returns a plain function pointer,
    // which the inner lambda can become because it captures nothing. That turns the list of types
    // into an array that can be looped over at run time.
    static constexpr auto runs = AllFilters::table<Run>([]<class F>() -> Run {
        return [](const test::Format& format) {
            const ClipInfo clip = sized(format.clip);
            // Asks at compile time whether the filter has a member of that name; its value is not
            // read. Such a filter is skipped above 8 bits, and the others run at each depth.
            if constexpr (requires { F::eightBitOnly; })
                if (clip.bits > 8) return;
            PlanarHost host;
            host.format = clip;
            // Each input is moved by 5 columns and one row against the one before, and each frame
            // by 3 columns, so the inputs differ and can be told apart.
            for (int c = 0; c < positionalClipCount<F>(); ++c)
                host.clips[c] = test::planarClip(clip, 2, [&](int n, int p, int x, int y) {
                    return texture(clip, p, x + 3 * n + 5 * c, y + c);
                });
            // Mode 3 processes both chroma planes, so the kernels also run on the subsampled
            // sizes. Greyscale clips get the same arguments.
            const Parameters p = test::bindFor(F::signature(), clip, {{"U", Argument::ofInt(3)}, {"V", Argument::ofInt(3)}});
            const F filter(p);
            // A failed assertion leaves only this run, and the remaining filters and formats are
            // still tested. Rendering comes after it, so it starts only for a filter built without
            // an error.
            ASSERT_EQ(filter.errorText(), "") << F::scriptName << " at " << format.name;
            const FramePtr out = test::render<F>(p, host, 1);
            ASSERT_TRUE(out->paddingIntact()) << F::scriptName << " at " << format.name;
            for (int plane = 0; plane < clip.planeCount; ++plane)
                for (int y = 0; y < out->planes[plane].height; ++y)
                    for (int x = 0; x < out->planes[plane].width; ++x)
                        ASSERT_LE(out->at(plane, x, y), clip.maximum())
                            << F::scriptName << " at " << format.name << ", plane " << plane;
            // A spot check of one sample in each plane of both frames. Column 7 and row 5 exist
            // even in the smallest chroma planes, 16 columns wide at 4:1:1 and 24 rows high at
            // 4:2:0. The offsets must match those used to build the clips.
            for (int c = 0; c < positionalClipCount<F>(); ++c)
                for (int n = 0; n < 2; ++n)
                    for (int plane = 0; plane < clip.planeCount; ++plane)
                        ASSERT_EQ(host.clips[c][n]->at(plane, 7, 5), texture(clip, plane, 7 + 3 * n + 5 * c, 5 + c))
                            << F::scriptName << " wrote into a source at " << format.name;
        };
    });
    for (const test::Format& format : test::planarFormats())
        for (const Run run : runs) run(format);
}

} // namespace
} // namespace om
