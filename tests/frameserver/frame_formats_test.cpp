// Frames of every held format: plane sizes, order and alignment as a plugin sees them
// through the C interface, copies that keep every plane, the answers to a C plugin's
// format questions, and the formats and sizes refused with their reasons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frameserver/env/environment.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/env/pixel_format.h"
#include "host/c_interface.h"

extern "C" {
// Checks the environment's frames, the C functions declared here and the format names against one
// hand-written table of plane counts and subsampling shifts. everyHeldFormat supplies the table,
// info turns a pixel type and a size into a clip description, and the asC overloads pass the same
// objects to the C functions, so both interfaces look at one frame or description. The loops over
// the table trace each format by name, so a failure tells which one broke. The tests share no
// state: those that need frames make their own Environment.
int avs_bits_per_component(const OmCVideoInfo*);
int avs_component_size(const OmCVideoInfo*);
int avs_num_components(const OmCVideoInfo*);
int avs_is_y(const OmCVideoInfo*);
int avs_is_planar_rgb(const OmCVideoInfo*);
int avs_is_444(const OmCVideoInfo*);
int avs_is_422(const OmCVideoInfo*);
int avs_is_420(const OmCVideoInfo*);
int avs_is_yv24(const OmCVideoInfo*);
int avs_is_yv12(const OmCVideoInfo*);
int avs_is_yv411(const OmCVideoInfo*);
int avs_is_yuva(const OmCVideoInfo*);
int avs_get_plane_width_subsampling(const OmCVideoInfo*, int plane);
int avs_get_plane_height_subsampling(const OmCVideoInfo*, int plane);
int avs_row_size(const OmCVideoInfo*, int plane);
int avs_get_pitch_p(const OmCFrame*, int plane);
int avs_get_row_size_p(const OmCFrame*, int plane);
int avs_get_height_p(const OmCFrame*, int plane);
const unsigned char* avs_get_read_ptr_p(const OmCFrame*, int plane);
unsigned char* avs_get_write_ptr_p(const OmCFrame*, int plane);
}

namespace om::server {
namespace {

using VI = VideoInfo;
// Each id is a single bit: 64, 128 and 32. The order G, B, R is the plane order the tests expect,
// not the order of the bits.
constexpr int planarG = 1 << 6, planarB = 1 << 7, planarR = 1 << 5;

// The expected answers for one pixel type. The shifts apply to the planes after the first: with
// both at 1, a 40x12 picture has 20x6 chroma planes.
struct Format {
    int pixelType;
    const char* words;
    int bits, planes, shiftW, shiftH;
    // Stated by hand rather than worked out from pixelType, so the expectations do not depend on
    // the bit tests being checked.
    enum Kind { Yuv444, Yuv422, Yuv420, Yuv411, Grey, Rgb } kind;
};

// Gives 27 entries: five families at five depths each, then two layouts added singly. A format
// newly held has to be added here for the table-driven tests to cover it.
std::vector<Format> everyHeldFormat()
{
    std::vector<Format> all;
    const struct {
        int family;
        const char* words;
        int planes, shiftW, shiftH;
        Format::Kind kind;
    } families[] = {
        {VI::CS_GENERIC_YUV444, "4:4:4", 3, 0, 0, Format::Yuv444}, {VI::CS_GENERIC_YUV422, "4:2:2", 3, 1, 0, Format::Yuv422},
        {VI::CS_GENERIC_YUV420, "4:2:0", 3, 1, 1, Format::Yuv420}, {VI::CS_GENERIC_Y, "greyscale", 1, 0, 0, Format::Grey},
        {VI::CS_GENERIC_RGBP, "planar RGB", 3, 0, 0, Format::Rgb},
    };
    for (const auto& f : families)
        for (int bits : {8, 10, 12, 14, 16})
            all.push_back({VI::planarFormat(f.family, bits), f.words, bits, f.planes, f.shiftW, f.shiftH, f.kind});
    // Same sizes as the 8-bit 4:2:0 entry made above, but with U stored before V, so it needs an
    // entry of its own.
    all.push_back({VI::CS_I420, "4:2:0", 8, 3, 1, 1, Format::Yuv420});
    // A width shift of 2 divides by four, so a width of 40 gives chroma rows of 10 samples at full
    // height.
    all.push_back({VI::CS_YV411, "4:1:1", 8, 3, 2, 0, Format::Yuv411});
    return all;
}

// Fields not set here keep what VideoInfo's constructor gives them. Callers that only want a
// format's name pass a size of 0x0.
VideoInfo info(int pixelType, int width, int height)
{
    VideoInfo vi;
    vi.width = width;
    vi.height = height;
    vi.num_frames = 1;
    vi.pixel_type = pixelType;
    return vi;
}

// The result is the same object under its C type, so the PVideoFrame has to stay alive while the
// pointer is in use.
const OmCFrame* asC(const PVideoFrame& f)
{
    return reinterpret_cast<const OmCFrame*>(f.get());
}

// Points at the caller's own object. Given a temporary, the pointer would be good only to the end
// of that full expression, so the tests keep the description in a named variable.
const OmCVideoInfo* asC(const VideoInfo& vi)
{
    return reinterpret_cast<const OmCVideoInfo*>(&vi);
}

TEST(FrameFormats, PlanesHaveTheFormatsSizesOrderAndAlignment)
{
    Environment env;
    for (const Format& f : everyHeldFormat()) {
        SCOPED_TRACE(formatName(info(f.pixelType, 0, 0)));
        // 40 divides by 4 and 12 by 2, so every subsampling in the table suits this size.
        const VideoInfo vi = info(f.pixelType, 40, 12);
        const PVideoFrame frame = env.NewVideoFrame(vi);
        // Depths above 8 bits take two bytes a sample, so a 10-bit row of 40 samples is 80 bytes.
        const int bytes = f.bits > 8 ? 2 : 1;
        // The ids a C plugin uses: Y, U, V for YUV; G, B, R (or Y, U, V) for RGB.
        const int yuv[3] = {PLANAR_Y, PLANAR_U, PLANAR_V}, rgb[3] = {planarG, planarB, planarR};
        const int size = frame->GetFrameBuffer()->GetDataSize();
        // The half-open byte range of each plane, counted from the start of the frame's buffer.
        std::vector<std::pair<std::intptr_t, std::intptr_t>> spans;
        for (int k = 0; k < 3; ++k) {
            const int id = f.kind == Format::Rgb ? rgb[k] : yuv[k];
            const bool present = k < f.planes;
            // The first plane is never shifted. For 4:2:0 the second is 20x6, for 4:1:1 it is
            // 10x12, and a plane that greyscale lacks is expected to be 0x0.
            const int width = present ? 40 >> (k ? f.shiftW : 0) : 0, height = present ? 12 >> (k ? f.shiftH : 0) : 0;
            EXPECT_EQ(avs_get_row_size_p(asC(frame), id), width * bytes) << k;
            EXPECT_EQ(avs_get_height_p(asC(frame), id), height) << k;
            // For planar RGB this asks the same plane by its Y, U or V id, which must give the
            // same size and, below, the same pointer. For the other formats both ids are equal.
            EXPECT_EQ(avs_get_row_size_p(asC(frame), yuv[k]), width * bytes) << k;
            EXPECT_EQ(avs_get_read_ptr_p(asC(frame), id), avs_get_read_ptr_p(asC(frame), yuv[k])) << k;
            // An absent plane has only its zero sizes and matching pointers checked; it has no
            // pitch, alignment or place in the buffer to test.
            if (!present) continue;
            const int pitch = avs_get_pitch_p(asC(frame), id);
            EXPECT_GE(pitch, width * bytes);
            EXPECT_EQ(pitch % frameAlignment, 0);
            const unsigned char* p = avs_get_read_ptr_p(asC(frame), id);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % frameAlignment, 0u) << k;
            EXPECT_EQ(avs_get_write_ptr_p(asC(frame), id), p) << "a frame just made is writable";
            const std::intptr_t start = p - frame->GetFrameBuffer()->GetReadPtr();
            // Pitch times height counts the padding after the last row too, so that padding must
            // also lie inside the buffer.
            spans.push_back({start, start + std::intptr_t{pitch} * height});
            EXPECT_LE(spans.back().second, size) << k;
        }
        // Each pair is compared once, and planes may touch, since the ranges leave out their end.
        // Greyscale has one range and so nothing to compare.
        for (std::size_t a = 0; a < spans.size(); ++a)
            for (std::size_t b = a + 1; b < spans.size(); ++b)
                EXPECT_TRUE(spans[a].second <= spans[b].first || spans[b].second <= spans[a].first) << a << " " << b;
        // Memory order: I420 Y, U, V; planar RGB G, B, R; the other YUV formats Y, V, U.
        if (f.planes == 3) {
            // For planar RGB the U and V ids stand for B and R, so U first here means B before R.
            const bool uFirst = f.pixelType == VI::CS_I420 || f.kind == Format::Rgb;
            EXPECT_EQ(frame->GetOffset(PLANAR_U) < frame->GetOffset(PLANAR_V), uFirst);
        }
    }
}

TEST(FrameFormats, CopiesKeepEverySampleOfEveryPlane)
{
    Environment env;
    for (const Format& f : everyHeldFormat()) {
        SCOPED_TRACE(formatName(info(f.pixelType, 0, 0)));
        PVideoFrame frame = env.NewVideoFrame(info(f.pixelType, 24, 6));
        for (int k = 0; k < f.planes; ++k) {
            // Taken through writablePlane while frame is the only holder; the second reference is
            // made only after all planes are filled.
            const Plane p = writablePlane(frame, k);
            // Only the row's own bytes are filled, not the padding. The largest value, in plane 2,
            // row 5, byte 47, is 140 + 55 + 47 = 242, so nothing wraps. At the same place two
            // planes differ by at least 70 and neighbouring rows by 11, so swapped planes or
            // slipped rows show.
            for (int r = 0; r < p.height; ++r)
                for (int x = 0; x < p.rowBytes; ++x) p.data[r * p.pitch + x] = static_cast<BYTE>(k * 70 + r * 11 + x);
        }
        // The second reference makes the frame shared, which forces MakeWritable to copy. It also
        // keeps the old samples for the comparison.
        const PVideoFrame kept = frame;
        ASSERT_TRUE(env.MakeWritable(&frame));
        ASSERT_EQ(planeCountOf(*frame), f.planes);
        for (int k = 0; k < f.planes; ++k) {
            const Plane a = readablePlane(*kept, k), b = readablePlane(*frame, k);
            // Fatal checks, because the comparison below reads b with a's sizes. The pitches may
            // differ, so each row is compared from its own start.
            ASSERT_EQ(a.rowBytes, b.rowBytes);
            ASSERT_EQ(a.height, b.height);
            for (int r = 0; r < a.height; ++r)
                EXPECT_TRUE(std::equal(a.data + r * a.pitch, a.data + r * a.pitch + a.rowBytes, b.data + r * b.pitch))
                    << "plane " << k << " row " << r;
        }
    }
}

TEST(FrameFormats, CInterfaceAnswersFormatQuestionsAsHostsDo)
{
    for (const Format& f : everyHeldFormat()) {
        const VideoInfo vi = info(f.pixelType, 40, 12);
        SCOPED_TRACE(formatName(vi));
        EXPECT_EQ(avs_bits_per_component(asC(vi)), f.bits);
        EXPECT_EQ(avs_component_size(asC(vi)), f.bits > 8 ? 2 : 1);
        EXPECT_EQ(avs_num_components(asC(vi)), f.planes);
        // The C functions answer with an int, so any value but zero counts as yes.
        EXPECT_EQ(avs_is_y(asC(vi)) != 0, f.kind == Format::Grey);
        EXPECT_EQ(avs_is_planar_rgb(asC(vi)) != 0, f.kind == Format::Rgb);
        EXPECT_EQ(avs_is_444(asC(vi)) != 0, f.kind == Format::Yuv444);
        // 4:1:1 has a kind of its own and must answer no to 4:4:4, 4:2:2 and 4:2:0 alike.
        EXPECT_EQ(avs_is_422(asC(vi)) != 0, f.kind == Format::Yuv422);
        EXPECT_EQ(avs_is_420(asC(vi)) != 0, f.kind == Format::Yuv420);
        // The old names are 8-bit only; YV12 is either plane order.
        EXPECT_EQ(avs_is_yv24(asC(vi)) != 0, f.kind == Format::Yuv444 && f.bits == 8);
        EXPECT_EQ(avs_is_yv12(asC(vi)) != 0, f.kind == Format::Yuv420 && f.bits == 8);
        EXPECT_EQ(avs_is_yv411(asC(vi)) != 0, f.kind == Format::Yuv411);
        EXPECT_EQ(avs_row_size(asC(vi), PLANAR_Y), 40 * (f.bits > 8 ? 2 : 1));
        const bool yuv = f.kind != Format::Grey && f.kind != Format::Rgb;
        // Asked of the clip description, planar RGB gives 0 for U, although a frame answers to
        // that id. For 10-bit 4:2:0 the row is 20 samples, 40 bytes.
        EXPECT_EQ(avs_row_size(asC(vi), PLANAR_U), yuv ? (40 >> f.shiftW) * (f.bits > 8 ? 2 : 1) : 0);
        // Planar RGB is asked about by its own plane ids (the hosts' answer for U there
        // is no subsampling at all but bits of the pixel type, as here).
        const int second = f.kind == Format::Rgb ? planarB : PLANAR_U, third = f.kind == Format::Rgb ? planarR : PLANAR_V;
        // The answer is a shift, not a divisor: 2 for 4:1:1 means a quarter of the width.
        // Greyscale has no such plane and gives -1.
        EXPECT_EQ(avs_get_plane_width_subsampling(asC(vi), second), f.kind == Format::Grey ? -1 : f.shiftW);
        EXPECT_EQ(avs_get_plane_height_subsampling(asC(vi), third), f.kind == Format::Grey ? -1 : f.shiftH);
    }
}

TEST(FrameFormats, CInterfaceKnowsFormatsWithAlphaItDoesNotHold)
{
    // With alpha the YUVA bit stands in place of the YUV one.
    const VideoInfo yuva = info(VI::planarFormat((VI::CS_GENERIC_YUV444 & ~VI::CS_YUV) | VI::CS_YUVA, 10), 8, 8);
    // Only the bits of the pixel type are asked about, so no frame is needed. The alpha plane
    // counts as a fourth component.
    EXPECT_TRUE(avs_is_444(asC(yuva)));
    EXPECT_FALSE(avs_is_420(asC(yuva)));
    EXPECT_TRUE(avs_is_yuva(asC(yuva)));
    EXPECT_EQ(avs_num_components(asC(yuva)), 4);
    EXPECT_EQ(avs_bits_per_component(asC(yuva)), 10);
}

TEST(FrameFormats, NamesAreTheHostsScriptNames)
{
    const struct {
        int pixelType;
        const char* words;
    } cases[] = {
        {VI::CS_YV12, "8-bit 4:2:0 (YV12)"},
        {VI::CS_I420, "8-bit 4:2:0 (I420)"},
        {VI::planarFormat(VI::CS_GENERIC_YUV444, 16), "16-bit 4:4:4 (YUV444P16)"},
        {VI::planarFormat(VI::CS_GENERIC_YUV422, 10), "10-bit 4:2:2 (YUV422P10)"},
        {VI::CS_YV411, "8-bit 4:1:1 (YV411)"},
        {VI::planarFormat(VI::CS_GENERIC_Y, 14), "14-bit greyscale (Y14)"},
        {VI::CS_RGBP, "8-bit planar RGB (RGBP)"},
        {VI::planarFormat(VI::CS_GENERIC_RGBP, 12), "12-bit planar RGB (RGBP12)"},
        // Not held, named all the same.
        {VI::planarFormat(VI::CS_GENERIC_YUV420, 32), "32-bit float 4:2:0 (YUV420PS)"},
        {VI::planarFormat(VI::CS_GENERIC_Y, 32), "32-bit float greyscale (Y32)"},
        // With alpha the YUVA bit stands in place of the YUV one.
        {VI::planarFormat((VI::CS_GENERIC_YUV444 & ~VI::CS_YUV) | VI::CS_YUVA, 10), "10-bit 4:4:4 with alpha (YUVA444P10)"},
        {VI::planarFormat(VI::CS_GENERIC_YUV411, 10), "10-bit 4:1:1 (YUV411P10)"},
        {VI::CS_YUY2, "packed YUY2"},
        {VI::CS_BGR24, "packed RGB24"},
        {VI::CS_BGR32 | VI::CS_Sample_Bits_16, "packed RGB64"},
    };
    // The size plays no part in the expected words, so one serves all cases.
    for (const auto& c : cases) EXPECT_EQ(formatName(info(c.pixelType, 8, 8)), c.words);
    const struct {
        const char* name;
        int pixelType;
    } names[] = {
        {"YUV444P16", VI::planarFormat(VI::CS_GENERIC_YUV444, 16)},
        {"y8", VI::CS_Y8},
        {"YUV420", VI::CS_YV12},
        {"RGBP8", VI::CS_RGBP},
        {"Y10", VI::planarFormat(VI::CS_GENERIC_Y, 10)},
        {"YUV420PS", VI::CS_UNKNOWN}, // not held
        {"YUY2", VI::CS_UNKNOWN},
        {"YV13", VI::CS_UNKNOWN},
    };
    // The lookup accepts lower case, takes a name without a depth as 8-bit, and gives CS_UNKNOWN
    // both for names it does not know and for known formats that are not held.
    for (const auto& n : names) EXPECT_EQ(pixelTypeFromName(n.name), n.pixelType) << n.name;
}

TEST(FrameFormats, NewVideoFrameRefusesFormatsAndSizesItCannotHold)
{
    Environment env;
    // Ends each refusal of a format, but not the refusals of a size.
    const std::string takes = std::string("; it takes ") + om::server::heldFormats;
    // The format cases use 16x8, which suits every subsampling, so only the format can be at
    // fault. In the size cases 30 leaves 2 over when divided by 4, and 15 and 7 are odd; the 4:2:0
    // message names both dimensions although only the height is wrong.
    const struct {
        VideoInfo vi;
        std::string message;
    } refused[] = {
        {info(VI::planarFormat(VI::CS_GENERIC_YUV444, 32), 16, 8),
         "32-bit float 4:4:4 (YUV444PS) is not a format ombrel takes" + takes},
        {info(VI::planarFormat((VI::CS_GENERIC_YUV420 & ~VI::CS_YUV) | VI::CS_YUVA, 8), 16, 8),
         "8-bit 4:2:0 with alpha (YUVA420) is not a format ombrel takes" + takes},
        {info(VI::CS_BGR32, 16, 8), "packed RGB32 is not a format ombrel takes" + takes},
        {info(VI::planarFormat(VI::CS_GENERIC_YUV411, 16), 16, 8),
         "16-bit 4:1:1 (YUV411P16) is not a format ombrel takes" + takes},
        {info(VI::CS_YV411, 30, 8), "the size 30x8 does not suit 8-bit 4:1:1 (YV411), which needs a width that is a multiple of 4"},
        {info(VI::planarFormat(VI::CS_GENERIC_YUV422, 16), 15, 8),
         "the size 15x8 does not suit 16-bit 4:2:2 (YUV422P16), which needs an even width"},
        {info(VI::planarFormat(VI::CS_GENERIC_YUV420, 10), 16, 7),
         "the size 16x7 does not suit 10-bit 4:2:0 (YUV420P10), which needs an even width and height"},
    };
    for (const auto& c : refused) {
        try {
            env.NewVideoFrame(c.vi);
            ADD_FAILURE() << "made a frame for " << c.message;
        } catch (const AvisynthError& e) {
            // The whole text is compared, including the name of the function that refused.
            EXPECT_EQ(std::string(e.msg), "NewVideoFrame: " + c.message);
        }
    }
    // Without subsampling any size will do.
    for (int type : {VI::planarFormat(VI::CS_GENERIC_YUV444, 12), int{VI::CS_Y8}, int{VI::CS_RGBP}}) {
        const PVideoFrame odd = env.NewVideoFrame(info(type, 15, 7));
        // The last plane is the one subsampling would have shrunk. Its 15 samples take 30 bytes at
        // 12 bits and 15 bytes at 8.
        EXPECT_EQ(readablePlane(*odd, planeCountOf(*odd) - 1).rowBytes, 15 * (type == VI::CS_Y8 || type == VI::CS_RGBP ? 1 : 2));
    }
}

} // namespace
} // namespace om::server
