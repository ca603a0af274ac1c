// The format conversions: ConvertBits' sample values (the frame servers' bytes,
// checked against one by hand), the chroma resampling of ConvertToYUV444 / 422 / 420,
// ConvertToYV411 and ConvertToY, the properties they leave, and what they refuse.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "frameserver/clips/convert_bits.h"
#include "frameserver/env/errors.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/env/frame_properties.h"
#include "frameserver/env/frame_pool.h"
#include "frameserver/env/pixel_format.h"
#include "frameserver/script/script_evaluator.h"
#include "frameserver/script/session.h"

namespace om::server {
namespace {

// Checks sample arithmetic directly through convertSample(), then whole conversions through
// scripts. In the scripted tests the Conversions fixture evaluates the text, frame() fetches a
// frame, and sampleAt() reads samples to compare with the source's or with values worked out by
// hand. WithProperties is a filter registered for those scripts, so that a conversion can be fed
// frames with known properties. Refusals are compared as complete messages.
TEST(ConvertBits, SampleValues)
{
    // Going down in limited range adds half a step first: 32895 gives (32895 + 128) >> 8 = 128,
    // and 65535 would give 256, hence the clamp to 255. Full-range chroma scales its distance from
    // the middle: 255 gives 127 * 257 + 32768 = 65407, and 0 would give -128, clamped to 0. From
    // limited to full, luma 128 gives 112 * 255 / 219 = 130.4, so 130.
    const struct {
        int from, to;
        bool fulls, fulld, chroma;
        int x, expected;
    } cases[] = {
        // Limited range: shifts, rounded and clamped going down.
        {8, 16, false, false, false, 235, 235 << 8},
        {8, 10, false, false, true, 128, 512},
        {16, 8, false, false, false, 32895, 128},
        {16, 8, false, false, false, 65535, 255},
        {10, 8, false, false, false, 1021, 255},
        {12, 10, false, false, true, 4093, 1023},
        // Full range: the span scaled, luma from 0, chroma around its middle.
        {8, 16, true, true, false, 255, 65535},
        {8, 16, true, true, false, 1, 257},
        {8, 16, true, true, true, 128, 32768},
        {8, 16, true, true, true, 255, 65407},
        {8, 16, true, true, true, 0, 0},
        {16, 8, true, true, false, 32767, 127},
        {16, 8, true, true, false, 32768, 128},
        {8, 10, true, true, false, 128, 514},
        {8, 10, true, true, false, 255, 1023},
        // Between ranges, at one depth and across depths.
        {8, 8, false, true, false, 16, 0},
        {8, 8, false, true, false, 235, 255},
        {8, 8, false, true, false, 128, 130},
        {8, 8, false, true, true, 240, 255},
        {8, 8, false, true, true, 16, 1},
        {8, 8, true, false, false, 255, 235},
        {16, 10, true, false, false, 65535, 940},
        // A value just below a half-way point: 682 * 65535 / 4095 + 32768 is 43682.998;
        // the multiply and add rounded apart would reach 43683, unlike the hosts'.
        {12, 16, true, true, true, 2730, 43682},
    };
    // The braces build a DepthChange: source depth, target depth, then whether each side is full
    // range. Chroma is passed apart from it, since one change serves the planes of a whole frame.
    for (const auto& c : cases)
        EXPECT_EQ(convertSample(c.x, {c.from, c.to, c.fulls, c.fulld}, c.chroma), c.expected)
            << c.from << " to " << c.to << (c.fulls ? " full" : " limited") << (c.fulld ? " to full" : " to limited")
            << (c.chroma ? " chroma " : " luma ") << c.x;
}

// Takes the sample size from the frame's own pixel type, so one call works on 8-bit sources and
// deeper results alike. Position x, y counts samples of plane k and must lie inside it.
int sampleAt(const VideoFrame& f, int k, int x, int y)
{
    // Only the pixel type is filled in; the size and length stay at their defaults, so this
    // VideoInfo serves for the sample size and nothing else.
    VideoInfo vi;
    vi.pixel_type = FramePool::pixelTypeOf(f);
    const Plane p = readablePlane(f, k);
    const BYTE* at = p.data + static_cast<std::ptrdiff_t>(y) * p.pitch;
    if (sampleBytesOf(vi) == 1) return at[x];
    std::uint16_t v;
    std::memcpy(&v, at + 2 * x, 2);
    return v;
}

// Gives every frame of its clip the properties a decoder would: limited range, left
// chroma, and one of the user's.
class WithProperties : public GenericVideoFilter {
public:
    explicit WithProperties(const PClip& c) : GenericVideoFilter(c) {}
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override
    {
        PVideoFrame f = child->GetFrame(n, env);
        // The child's frame may also be held by a cache or by the source, so it has to be made
        // writable before the properties are set; otherwise other readers of that frame could see
        // them.
        env->MakeWritable(&f);
        FrameProperties& p = propertiesOf(*f);
        // 1 is limited range and 0 would be full; for the chroma location below, 0 is left and 1
        // is centre.
        p.set("_ColorRange", std::int64_t{1});
        p.set("_ChromaLocation", std::int64_t{0});
        p.set("mine", std::int64_t{7});
        return f;
    }
};

// The script function behind WithProperties. Its parameter string "c" declares a single clip, so
// args[0] is that clip, and the PClip takes ownership of the new filter by reference count.
AVSValue withProperties(AVSValue args, void*, IScriptEnvironment*)
{
    return AVSValue(PClip(new WithProperties(args[0].AsClip())));
}

struct Conversions : ::testing::Test {
    Session session;
    // Registration has to come before a script naming the function is evaluated. Each test has a
    // fresh fixture and session, so it is repeated for each.
    void SetUp() override { session.env().AddFunction("WithProperties", "c", &withProperties, nullptr); }
    PClip clip(const std::string& text) { return session.evaluate(parseScript(text, "s.om")).AsClip(); }
    // The clip is a temporary that goes away on return; the PVideoFrame keeps its own reference to
    // the frame.
    PVideoFrame frame(const std::string& text, int n = 0) { return clip(text)->GetFrame(n, &session.env()); }
    std::string error(const std::string& text)
    {
        try {
            // Evaluating is enough to provoke the refusals, as no frame is asked for. Only
            // ScriptError is turned into text.
            session.evaluate(parseScript(text, "s.om"));
        } catch (const ScriptError& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(Conversions, ConvertBitsConvertsEveryPlaneAndRecordsTheRange)
{
    const PClip c = clip("TestPattern(64, 48, 1).ConvertBits(16, fulls=true)");
    EXPECT_EQ(formatName(c->GetVideoInfo()), "16-bit 4:2:0 (YUV420P16)");
    // Only fulls was given, yet the result is full range as well: the target range follows the
    // source range unless fulld says otherwise.
    EXPECT_EQ(session.propertiesOf(c).range, SampleRange::Full);
    const PVideoFrame deep = c->GetFrame(0, &session.env());
    const PVideoFrame src = frame("TestPattern(64, 48, 1)");
    // The same change is applied by hand to source samples below, with k > 0 marking chroma. The
    // source is 8-bit, so its rowBytes is also its number of samples in a row.
    const DepthChange full{8, 16, true, true};
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < readablePlane(*src, k).height; y += 7)
            for (int x = 0; x < readablePlane(*src, k).rowBytes; x += 5)
                ASSERT_EQ(sampleAt(*deep, k, x, y), convertSample(sampleAt(*src, k, x, y), full, k > 0)) << k;
    // Greyscale and planar RGB have no chroma: every plane is scaled from 0; RGB is
    // full range unless told otherwise.
    EXPECT_EQ(sampleAt(*frame("BlankClip(8, 8, 1, pixel_type=\"RGBP\", y=255, u=128, v=1).ConvertBits(16)"), 1, 0, 0),
              128 * 257);
    // Scaling gives 200 * 1023 / 255 = 802.35, so 802, where a limited-range shift would give 800.
    EXPECT_EQ(sampleAt(*frame("BlankClip(8, 8, 1, pixel_type=\"Y8\", y=200).ConvertBits(10, fulls=true)"), 0, 0, 0),
              convertSample(200, {8, 10, true, true}, false));
}

TEST_F(Conversions, FramesKeepTheirPropertiesWithTheOnesTheConversionChanged)
{
    const std::string source = "WithProperties(TestPattern(16, 8, 1))";
    // Changing the range rewrites only the range, and changing the depth alone rewrites neither.
    // The location disappears once chroma is no longer subsampled or is gone, and becomes 1,
    // centre, after averaging down to 4:2:0. The empty call shows the properties as they enter.
    const struct {
        const char* call;
        int range, siting; // -1: absent
    } cases[] = {
        {".ConvertBits(16, fulld=true)", 0, 0},
        {".ConvertBits(10)", 1, 0},
        {".ConvertToYUV444()", 1, -1},
        {".ConvertToYUV422().ConvertToYUV420()", 1, 1},
        {".ConvertToY()", 1, -1},
        {"", 1, 0},
    };
    for (const auto& c : cases) {
        const PVideoFrame f = frame(source + c.call);
        const FrameProperties& p = propertiesOf(*f);
        EXPECT_EQ(p.getInt("mine"), 7) << c.call;
        // An absent property becomes -1, which is how the table writes it, so "removed" and "set
        // to 0" stay distinct.
        EXPECT_EQ(p.getInt("_ColorRange").value_or(-1), c.range) << c.call;
        EXPECT_EQ(p.getInt("_ChromaLocation").value_or(-1), c.siting) << c.call;
    }
    // A stack's frames carry its first clip's.
    const PVideoFrame stacked = frame("StackVertical(" + source + ", TestPattern(16, 8, 1))");
    // Only the first clip passes through WithProperties, so this value cannot have come from the
    // second.
    EXPECT_EQ(propertiesOf(*stacked).getInt("mine"), 7);
}

TEST_F(Conversions, ChromaIsRepeatedGoingUpAndAveragedGoingDown)
{
    const std::string pattern = "TestPattern(64, 48, 1)";
    const PVideoFrame src = frame(pattern);
    const PVideoFrame up = frame(pattern + ".ConvertToYUV444()");
    const PVideoFrame half = frame(pattern + ".ConvertToYUV422()");
    for (int k = 1; k < 3; ++k)
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                // The source is 4:2:0, so each chroma sample must fill a 2x2 block: columns 6 and
                // 7 of rows 4 and 5 all equal source sample (3, 2).
                ASSERT_EQ(sampleAt(*up, k, x, y), sampleAt(*src, k, x / 2, y / 2)) << k << " " << x << " " << y;
                // The 4:2:2 chroma plane is only 32 samples wide, half the loop's range. Its
                // columns match the source's and only the rows are repeated.
                if (x < 32) {
                    ASSERT_EQ(sampleAt(*half, k, x, y), sampleAt(*src, k, x, y / 2)) << k << " " << x << " " << y;
                }
            }
    // Back down: the averages of repeated samples are the samples.
    const PVideoFrame back = frame(pattern + ".ConvertToYUV444().ConvertToYUV420()");
    // Through 4:2:2 only the rows are repeated and averaged, which tests the vertical step apart
    // from the horizontal one.
    const PVideoFrame viaHalf = frame(pattern + ".ConvertToYUV422().ConvertToYUV420()");
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < readablePlane(*src, k).height; ++y)
            for (int x = 0; x < readablePlane(*src, k).rowBytes; ++x) {
                ASSERT_EQ(sampleAt(*back, k, x, y), sampleAt(*src, k, x, y));
                ASSERT_EQ(sampleAt(*viaHalf, k, x, y), sampleAt(*src, k, x, y));
            }
    // Boxes of flat 4:4:4 columns and rows: averages rounded half up.
    const std::string two = "a = BlankClip(1, 1, 1, pixel_type=\"YV24\", u=10, v=200)\n"
                            "b = BlankClip(1, 1, 1, pixel_type=\"YV24\", u=11, v=200)\n";
    // The 1x1 clips are allowed because 4:4:4 has no subsampling. Stacking them makes one
    // averaging box with chosen samples; V is 200 in both, so only U tells them apart.
    EXPECT_EQ(sampleAt(*frame(two + "StackHorizontal(a, b).ConvertToYUV422()"), 1, 0, 0), 11) << "(10 + 11 + 1) / 2";
    EXPECT_EQ(sampleAt(*frame(two + "StackVertical(StackHorizontal(a, a), StackHorizontal(b, b)).ConvertToYUV420()"), 1,
                       0, 0),
              11)
        << "(10 + 10 + 11 + 11 + 2) / 4";
    EXPECT_EQ(sampleAt(*frame(two + "StackHorizontal(a, a, a, b).ConvertToYV411()"), 1, 0, 0), 10)
        << "(10 + 10 + 10 + 11 + 2) / 4";
    // (10 + 11 + 11 + 11 + 2) / 4 is 45 / 4, so 11; together with the case above this shows
    // rounding to the nearest value rather than always up or down.
    EXPECT_EQ(sampleAt(*frame(two + "StackHorizontal(a, b, b, b).ConvertToYV411()"), 1, 0, 0), 11);
    // 4:1:1 to 4:2:0: repeated across, averaged down.
    const PVideoFrame f = frame(two + "StackVertical(StackHorizontal(a, a, a, a), StackHorizontal(b, b, b, b))"
                                      ".ConvertToYV411().ConvertToYUV420()");
    // The 4:1:1 chroma is one column of two rows, 10 and 11. Column 1 exists only because that
    // column is repeated, and its value is (10 + 11 + 1) / 2 = 11.
    EXPECT_EQ(sampleAt(*f, 1, 1, 0), 11);
    EXPECT_EQ(sampleAt(*f, 2, 0, 0), 200);
}

TEST_F(Conversions, GreyscaleGainsNeutralChromaAndLosesIt)
{
    const PVideoFrame grey = frame("TestPattern(64, 48, 1).ConvertBits(16).ConvertToY()");
    const PVideoFrame deep = frame("TestPattern(64, 48, 1).ConvertBits(16)");
    EXPECT_EQ(planeCountOf(*grey), 1);
    for (int y = 0; y < 48; y += 5)
        for (int x = 0; x < 64; x += 3) ASSERT_EQ(sampleAt(*grey, 0, x, y), sampleAt(*deep, 0, x, y));
    const PClip yuv = clip("BlankClip(8, 8, 1, pixel_type=\"Y10\", y=50).ConvertToYUV422()");
    EXPECT_EQ(formatName(yuv->GetVideoInfo()), "10-bit 4:2:2 (YUV422P10)");
    const PVideoFrame f = yuv->GetFrame(0, &session.env());
    // The y argument is on the 8-bit scale, so 50 becomes 200 at 10 bits, and gaining chroma must
    // leave it alone.
    EXPECT_EQ(sampleAt(*f, 0, 7, 7), 50 << 2);
    // Neutral chroma is the middle of the depth's range, 128 << 2 at 10 bits. Position (3, 7) is
    // the last sample of a plane 4 wide and 8 high.
    EXPECT_EQ(sampleAt(*f, 1, 3, 7), 512);
    EXPECT_EQ(sampleAt(*f, 2, 0, 0), 512);
    EXPECT_EQ(formatName(clip("TestPattern(64, 48, 1).ConvertToY8()")->GetVideoInfo()), "8-bit greyscale (Y8)");
    // The old names, 8-bit only, are the same conversions.
    EXPECT_EQ(formatName(clip("TestPattern(64, 48, 1).ConvertToYV24().ConvertToYV16()")->GetVideoInfo()), "8-bit 4:2:2 (YV16)");
    EXPECT_EQ(formatName(clip("TestPattern(64, 48, 1).ConvertToYV24().ConvertToYV12()")->GetVideoInfo()), "8-bit 4:2:0 (YV12)");
}

TEST_F(Conversions, WhatIsNotDoneIsRefusedWithTheReason)
{
    // The column tells what is at fault: the argument when a value is refused, as 33 for the bits,
    // or the call's name when the clip itself does not suit, as 38 for the RGB clip.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"TestPattern(64, 48).ConvertBits(32)",
         "s.om:1:33: ConvertBits: \"bits\" must be 8, 10, 12, 14 or 16, got 32 (ombrel holds no floating-point clips)"},
        {"TestPattern(64, 48).ConvertBits(9)", "s.om:1:33: ConvertBits: \"bits\" must be 8, 10, 12, 14 or 16, got 9"},
        {"BlankClip(8, 8, pixel_type=\"YV411\").ConvertBits(10)",
         "s.om:1:49: ConvertBits: \"bits\" is 10, but 8-bit 4:1:1 (YV411) is held at 8 bits only"},
        {"TestPattern(64, 48).ConvertBits(10, dither=0)",
         "s.om:1:37: ConvertBits: \"dither\" must be -1 (none): ombrel's ConvertBits does not dither"},
        {"TestPattern(64, 48).ConvertBits(10, false)",
         "s.om:1:37: ConvertBits: \"truerange\" must be true: ombrel's samples always use their depth's whole range"},
        {"BlankClip(8, 8, pixel_type=\"RGBP10\").ConvertToYUV444()",
         "s.om:1:38: ConvertToYUV444: the clip is 10-bit planar RGB (RGBP10); ombrel converts between YUV formats and "
         "greyscale only, not from RGB"},
        {"TestPattern(64, 48).ConvertToYUV444(chromaresample=\"bicubic\")",
         "s.om:1:37: ConvertToYUV444: \"chromaresample\" is \"bicubic\", which ombrel does not do; its conversions "
         "repeat chroma samples going up and average them over a box going down: leave it out, or give \"box\""},
        {"TestPattern(64, 48).ConvertToYUV422(interlaced=true)",
         "s.om:1:37: ConvertToYUV422: \"interlaced\" must be false: ombrel resamples chroma of progressive frames only"},
        {"TestPattern(64, 48).ConvertBits(16).ConvertToYV411()",
         "s.om:1:37: ConvertToYV411: the clip is 16-bit 4:2:0 (YUV420P16); 4:1:1 is 8-bit only (ConvertBits(8) first)"},
        {"TestPattern(64, 48).ConvertBits(10).ConvertToY8()",
         "s.om:1:37: ConvertToY8: the clip is 10-bit 4:2:0 (YUV420P10); ConvertToY8 makes 8-bit greyscale: ConvertToY "
         "keeps the depth, ConvertBits(8) changes it"},
        {"TestPattern(64, 48).ConvertBits(12).ConvertToYV24()",
         "s.om:1:37: ConvertToYV24: the clip is 12-bit 4:2:0 (YUV420P12); ConvertToYV24 takes 8-bit clips: "
         "ConvertToYUV444 keeps the depth"},
        {"BlankClip(15, 8, pixel_type=\"YV24\").ConvertToYUV420()",
         "s.om:1:37: ConvertToYUV420: the size 15x8 does not suit 8-bit 4:2:0 (YV12), which needs an even width and "
         "height"},
    };
    // A script that is accepted yields "no error", which matches no message in the table, so a
    // refusal that stops happening fails here too.
    for (const auto& c : cases) EXPECT_EQ(error(c.script), c.message) << c.script;
}

} // namespace
} // namespace om::server
