// The clip graph at every format: stacks, splices, trims and captions keep each
// plane's samples where they belong, and clips of different formats are not mixed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "frameserver/env/errors.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/env/pixel_format.h"
#include "frameserver/script/script_evaluator.h"
#include "frameserver/script/session.h"

namespace om::server {
namespace {

// Builds small clips from script text and reads single samples out of their frames. The fixture's
// session evaluates the text: clip() hands back the resulting clip, error() the message of the
// ScriptError it raised. sampleAt() reaches one sample through readablePlane(), by plane, column
// and row. The sources are flat clips of known values, so an expected sample is an 8-bit number
// shifted up to the clip's depth.
struct ClipFormats : ::testing::Test {
    Session session;
    PClip clip(const std::string& text) { return session.evaluate(parseScript(text, "s.om")).AsClip(); }
    std::string error(const std::string& text)
    {
        try {
            // No frame is requested, so the refusal has to come while the clip is being built. An
            // exception of another type is not caught here and fails the test.
            session.evaluate(parseScript(text, "s.om"));
        } catch (const ScriptError& e) {
            return e.what();
        }
        return "no error";
    }
};

// Column x and row y count samples of plane k itself, so chroma positions must already be divided
// by the subsampling. The caller gives the sample size, 1 or 2 bytes, which must match the frame's
// format.
int sampleAt(const VideoFrame& f, int k, int x, int y, int bytes)
{
    const Plane p = readablePlane(f, k);
    // The pitch is in bytes already, while x counts samples and has to be scaled.
    const BYTE* at = p.data + static_cast<std::ptrdiff_t>(y) * p.pitch + x * bytes;
    if (bytes == 1) return *at;
    std::uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

TEST_F(ClipFormats, StacksPlaceEveryPlaneOfEveryFormat)
{
    // The shifts are the base-2 logarithms of the chroma subsampling: YV411 has shiftW 2, so 8
    // luma columns share 2 chroma columns.
    const struct {
        const char* type;
        int bytes, shiftW, shiftH, planes;
    } formats[] = {
        {"YV12", 1, 1, 1, 3}, {"YUV422P16", 2, 1, 0, 3}, {"YUV444P10", 2, 0, 0, 3}, {"YV411", 1, 2, 0, 3},
        {"Y12", 2, 0, 0, 1},  {"RGBP14", 2, 0, 0, 3},    {"YUV420P14", 2, 1, 1, 3},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.type);
        const std::string t = std::string("pixel_type=\"") + f.type + "\"";
        const PClip h = clip("a = BlankClip(8, 4, 1, " + t + ", y=20, u=30, v=40)\nb = BlankClip(16, 4, 1, " + t +
                             ", y=50, u=60, v=70)\nStackHorizontal(a, b)");
        // The lower clip is spliced to two frames while the upper has one, so frame 1 must still
        // show the upper clip's values.
        const PClip v = clip("a = BlankClip(8, 4, 1, " + t + ", y=20, u=30, v=40)\nb = BlankClip(8, 2, 1, " + t +
                             ", y=50, u=60, v=70)\nStackVertical(a, b.Trim(0, 0) ++ b)");
        const int bits = h->GetVideoInfo().BitsPerComponent();
        // The depth above comes from the stacked clip itself, so a wrong format would shift the
        // expected values along with it. Matching the name rules that out.
        ASSERT_EQ(formatName(h->GetVideoInfo()).find(f.type) != std::string::npos, true) << formatName(h->GetVideoInfo());
        const PVideoFrame fh = h->GetFrame(0, &session.env()), fv = v->GetFrame(1, &session.env());
        ASSERT_EQ(planeCountOf(*fh), f.planes);
        for (int k = 0; k < f.planes; ++k) {
            const int sw = k ? f.shiftW : 0, sh = k ? f.shiftH : 0;
            // For YUV444P10 and k = 1, left is 30 << 2 = 120 and right is 60 << 2 = 240.
            const int left = (20 + 10 * k) << (bits - 8), right = (50 + 10 * k) << (bits - 8);
            EXPECT_EQ(readablePlane(*fh, k).rowBytes, (24 >> sw) * f.bytes) << k;
            EXPECT_EQ(readablePlane(*fh, k).height, 4 >> sh) << k;
            // This sample and the next lie on either side of the seam: in YV411 chroma, column 1
            // is the last of the left clip and column 2 the first of the right.
            EXPECT_EQ(sampleAt(*fh, k, (8 >> sw) - 1, (4 >> sh) - 1, f.bytes), left) << k;
            EXPECT_EQ(sampleAt(*fh, k, 8 >> sw, 0, f.bytes), right) << k;
            EXPECT_EQ(sampleAt(*fh, k, (24 >> sw) - 1, (4 >> sh) - 1, f.bytes), right) << k;
            EXPECT_EQ(readablePlane(*fv, k).height, 6 >> sh) << k;
            EXPECT_EQ(sampleAt(*fv, k, (8 >> sw) - 1, (4 >> sh) - 1, f.bytes), left) << k;
            EXPECT_EQ(sampleAt(*fv, k, 0, 4 >> sh, f.bytes), right) << k;
        }
    }
}

TEST_F(ClipFormats, CaptionsDrawInTheClipsOwnScale)
{
    // Limited-range black under the text and neutral chroma, shifted to 16 bits.
    const PClip c = clip("BlankClip(64, 16, 1, pixel_type=\"YUV422P16\", y=100, u=90, v=200).Caption(\"I\", 1)");
    const PVideoFrame f = c->GetFrame(0, &session.env());
    EXPECT_EQ(sampleAt(*f, 0, 0, 0, 2), 16 << 8);
    EXPECT_EQ(sampleAt(*f, 1, 0, 0, 2), 128 << 8);
    EXPECT_EQ(sampleAt(*f, 2, 0, 0, 2), 128 << 8);
    EXPECT_EQ(sampleAt(*f, 0, 63, 15, 2), 100 << 8) << "outside the box";
    EXPECT_EQ(sampleAt(*f, 2, 31, 15, 2), 200 << 8);
    int inked = 0;
    // The 16x16 corner covers the whole box of a one-letter caption. The shift binds tighter than
    // ==, so each sample is compared with 60160 and adds 0 or 1.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) inked += sampleAt(*f, 0, x, y, 2) == 235 << 8;
    EXPECT_GT(inked, 0);
}

TEST_F(ClipFormats, ClipsOfDifferentFormatsAreNotMixed)
{
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"StackHorizontal(BlankClip(8, 4), BlankClip(8, 4, pixel_type=\"YUV420P16\"))",
         "s.om:1:34: StackHorizontal: clip 2 is 16-bit 4:2:0 (YUV420P16) but clip 1 is 8-bit 4:2:0 (YV12); the clips "
         "must have the same format"},
        {"StackVertical(BlankClip(8, 4, pixel_type=\"Y8\"), BlankClip(8, 4, pixel_type=\"YV24\"))",
         "s.om:1:49: StackVertical: clip 2 is 8-bit 4:4:4 (YV24) but clip 1 is 8-bit greyscale (Y8); the clips must "
         "have the same format"},
        {"BlankClip(8, 4, pixel_type=\"Y10\") ++ BlankClip(8, 4, pixel_type=\"Y12\")",
         "s.om:1:35: \"++\" splices clips of one format: the first is 8x4 10-bit greyscale (Y10), the second 8x4 12-bit "
         "greyscale (Y12)"},
        {"BlankClip(8, 4, pixel_type=\"YUV444PS\")",
         "s.om:1:17: BlankClip: \"pixel_type\" is \"YUV444PS\", not a format ombrel takes; give one of YV12, YV16, "
         "YV24, YV411, Y8, YUV420P10 ... YUV444P16 (10, 12, 14, 16 bits), Y10 ... Y16, RGBP, RGBP10 ... RGBP16"},
        {"BlankClip(30, 4, pixel_type=\"YV411\")",
         "s.om:1:11: BlankClip: \"width\" must be a multiple of 4 for 8-bit 4:1:1 (YV411), got 30"},
        {"BlankClip(30, 5, pixel_type=\"YUV420P10\")",
         "s.om:1:15: BlankClip: \"height\" must be even for 10-bit 4:2:0 (YUV420P10), got 5"},
    };
    // Comparing whole messages also pins the column, counted from 1: 34 is where the second clip
    // starts, 35 where the "++" stands.
    for (const auto& c : cases) EXPECT_EQ(error(c.script), c.message) << c.script;
    // No subsampling, no constraint on the size.
    EXPECT_EQ(clip("BlankClip(15, 7, pixel_type=\"YUV444P12\")")->GetVideoInfo().width, 15);
    // 4:2:2 halves the width only, so the 30x5 that YUV420P10 refused above is accepted.
    EXPECT_EQ(clip("BlankClip(30, 5, pixel_type=\"YUV422P10\")")->GetVideoInfo().height, 5);
}

} // namespace
} // namespace om::server
