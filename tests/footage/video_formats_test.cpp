// The formats VideoSource hands on: what each decoder format becomes, and files of each
// kind read byte for byte as ffmpeg decodes (and, where converted, converts) them.

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstring>

#include "frameserver/sources/video_file.h"
#include "frameserver/sources/video_formats.h"
#include "host/video_info.h"
#include "tests/support/frameserver_files.h"

namespace om {
namespace {

using server::deliveredFormat;
using server::pixelTypeInWords;

std::string nameOf(int avFormat)
{
    const char* n = av_get_pix_fmt_name(static_cast<AVPixelFormat>(avFormat));
    return n ? n : "none";
}

struct Mapping {
    const char* source;
    const char* delivered;
    const char* words;
    bool convert;
};

TEST(DeliveredFormat, EachKindBecomesItselfOrTheNearestFormatAFilterTakes)
{
    const Mapping table[] = {
        // Passed through.
        {"yuv420p", "yuv420p", "8-bit 4:2:0", false},
        {"yuvj422p", "yuv422p", "8-bit 4:2:2", false},
        {"yuv444p", "yuv444p", "8-bit 4:4:4", false},
        {"yuvj411p", "yuv411p", "8-bit 4:1:1", false},
        {"yuv420p10le", "yuv420p10le", "10-bit 4:2:0", false},
        {"yuv422p12le", "yuv422p12le", "12-bit 4:2:2", false},
        {"yuv444p14le", "yuv444p14le", "14-bit 4:4:4", false},
        {"yuv444p16le", "yuv444p16le", "16-bit 4:4:4", false},
        {"gray", "gray", "8-bit greyscale", false},
        {"gray12le", "gray12le", "12-bit greyscale", false},
        {"gbrp", "gbrp", "8-bit planar RGB", false},
        {"gbrp10le", "gbrp10le", "10-bit planar RGB", false},
        {"gbrp16le", "gbrp16le", "16-bit planar RGB", false},
        // Another layout of the same samples, or a depth between two of ours.
        {"yuv422p10be", "yuv422p10le", "10-bit 4:2:2", true},
        {"nv12", "yuv420p", "8-bit 4:2:0", true},
        {"nv21", "yuv420p", "8-bit 4:2:0", true},
        {"nv16", "yuv422p", "8-bit 4:2:2", true},
        {"nv24", "yuv444p", "8-bit 4:4:4", true},
        {"p010le", "yuv420p10le", "10-bit 4:2:0", true},
        {"p016be", "yuv420p16le", "16-bit 4:2:0", true},
        {"yuv420p9le", "yuv420p10le", "10-bit 4:2:0", true},
        {"gray9be", "gray10le", "10-bit greyscale", true},
        {"yuyv422", "yuv422p", "8-bit 4:2:2", true},
        {"y210le", "yuv422p10le", "10-bit 4:2:2", true},
        {"yuva420p", "yuv420p", "8-bit 4:2:0", true},
        {"yuva444p16le", "yuv444p16le", "16-bit 4:4:4", true},
        {"ya16le", "gray16le", "16-bit greyscale", true},
        {"gbrap12le", "gbrp12le", "12-bit planar RGB", true},
        {"yuv440p10le", "yuv420p10le", "10-bit 4:2:0", true},
        // What no filter takes in any form: 8-bit 4:2:0, as before deeper clips.
        {"rgb24", "yuv420p", "8-bit 4:2:0", true},
        {"rgb48le", "yuv420p", "8-bit 4:2:0", true},
        {"pal8", "yuv420p", "8-bit 4:2:0", true},
        {"grayf32le", "yuv420p", "8-bit 4:2:0", true},
        {"gbrpf32le", "yuv420p", "8-bit 4:2:0", true},
        {"xyz12le", "yuv420p", "8-bit 4:2:0", true},
    };
    for (const Mapping& m : table) {
        const int source = av_get_pix_fmt(m.source);
        ASSERT_NE(source, AV_PIX_FMT_NONE) << m.source;
        const server::DeliveredFormat d = deliveredFormat(source, true);
        EXPECT_EQ(nameOf(d.avFormat), m.delivered) << m.source;
        EXPECT_EQ(pixelTypeInWords(d.pixelType), m.words) << m.source;
        EXPECT_EQ(d.convert, m.convert) << m.source;
        // For filters that take 8-bit 4:2:0 alone, everything else is converted to it.
        const server::DeliveredFormat only420 = deliveredFormat(source, false);
        EXPECT_EQ(only420.pixelType, VideoInfo::CS_YV12) << m.source;
        EXPECT_EQ(only420.convert, std::strcmp(m.source, "yuv420p") != 0) << m.source;
    }
}

struct Kind {
    const char* format;   // what the file holds
    const char* codec;    // ffmpeg's options and the file's extension
    const char* file;
    const char* delivered; // what VideoSource hands on
    const char* reference = nullptr; // what ffmpeg's decode is written as, when not that
};

const Kind kinds[] = {
    {"yuv422p", "-c:v rawvideo", "yuv422p.nut", "yuv422p"},
    {"yuv444p", "-c:v ffv1", "yuv444p.mkv", "yuv444p"},
    {"yuv411p", "-c:v rawvideo", "yuv411p.nut", "yuv411p"},
    // ffmpeg's yuv422p would be limited range; the samples are the decoder's.
    {"yuvj422p", "-c:v mjpeg -q:v 3", "yuvj422p.avi", "yuv422p", "yuvj422p"},
    {"yuv420p10le", "-c:v libx264 -g 3", "yuv420p10le.mkv", "yuv420p10le"},
    {"yuv422p12le", "-c:v ffv1", "yuv422p12le.mkv", "yuv422p12le"},
    {"yuv444p14le", "-c:v rawvideo", "yuv444p14le.nut", "yuv444p14le"},
    {"yuv420p16le", "-c:v ffv1", "yuv420p16le.mkv", "yuv420p16le"},
    {"gray", "-c:v ffv1", "gray.mkv", "gray"},
    {"gray10le", "-c:v rawvideo", "gray10le.nut", "gray10le"},
    {"gray16le", "-c:v ffv1", "gray16le.mkv", "gray16le"},
    {"gbrp", "-c:v rawvideo", "gbrp.nut", "gbrp"},
    {"gbrp12le", "-c:v rawvideo", "gbrp12le.nut", "gbrp12le"},
    {"gbrp16le", "-c:v ffv1", "gbrp16le.mkv", "gbrp16le"},
    {"yuv422p10be", "-c:v rawvideo", "yuv422p10be.nut", "yuv422p10le"},
    {"nv12", "-c:v rawvideo", "nv12.nut", "yuv420p"},
    {"yuv420p9le", "-c:v ffv1", "yuv420p9le.mkv", "yuv420p10le"},
    {"gbrap", "-c:v rawvideo", "gbrap.nut", "gbrp"},
    {"yuyv422", "-c:v rawvideo", "yuyv422.nut", "yuv422p"},
    {"rgb24", "-c:v rawvideo", "rgb24.nut", "yuv420p"},
};

constexpr int width = 64, height = 48, kindFrames = 4;

// A full-range twin (yuvj422p) has its plain twin's layout.
bool layoutDiffers(const std::string& format, const std::string& delivered)
{
    return format != delivered && format != "yuvj422p";
}

// Files of every kind, made once, with ffmpeg's own decode beside each.
class FormatFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (test::runShell("command -v ffmpeg").status != 0) return;
        dir_ = new test::ScratchDir();
        // One line per file, four at a time.
        std::string lines;
        for (const Kind& k : kinds)
            lines += std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v ") +
                     std::to_string(kindFrames) + " -pix_fmt " + k.format + " " + k.codec + " " + k.file +
                     " && ffmpeg -v error -y -i " + k.file + " -sws_flags bicubic -pix_fmt " +
                     (k.reference ? k.reference : k.delivered) + " -f rawvideo " + k.file + ".raw\n";
        const test::CommandResult r =
            test::runShell("cd '" + dir_->path() + "' && xargs -P 4 -I{} -d '\\n' sh -c {}", lines);
        if (r.status != 0) failure_ = r.err;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        if (!dir_) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
        ASSERT_EQ(failure_, "") << "ffmpeg could not make the test files";
    }
    static test::ScratchDir* dir_;
    static std::string failure_;
};

test::ScratchDir* FormatFilesTest::dir_ = nullptr;
std::string FormatFilesTest::failure_;

// The bytes of picture n's planes, rows without padding, in the order of a raw file.
std::string packed(const server::Picture& picture, int pixelType)
{
    VideoInfo vi;
    vi.pixel_type = pixelType;
    const int bytes = vi.BitsPerComponent() > 8 ? 2 : 1;
    const int planes = vi.IsY() ? 1 : 3;
    std::string out;
    for (int p = 0; p < planes; ++p) {
        const int w = p ? width >> vi.SubsamplingLog2W() : width, h = p ? height >> vi.SubsamplingLog2H() : height;
        for (int y = 0; y < h; ++y)
            out.append(reinterpret_cast<const char*>(picture.planes[p]) + static_cast<std::ptrdiff_t>(y) * picture.pitches[p],
                       static_cast<std::size_t>(w * bytes));
    }
    return out;
}

TEST_F(FormatFilesTest, EveryKindIsReadAsFfmpegDecodesIt)
{
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.file);
        server::VideoFileOptions o;
        o.allFormats = true;
        o.quiet = true;
        const auto file = server::VideoFile::open(dir_->file(k.file), k.file, o);
        const server::VideoFileInfo& info = file->info();
        EXPECT_EQ(info.sourceFormat, k.format);
        EXPECT_EQ(info.format, k.delivered);
        EXPECT_EQ(info.converted, layoutDiffers(k.format, k.delivered));
        const std::string reference = test::readFile(dir_->file(std::string(k.file) + ".raw"));
        ASSERT_EQ(info.frames, kindFrames);
        ASSERT_EQ(reference.size() % kindFrames, 0u);
        const std::size_t frameBytes = reference.size() / kindFrames;
        EXPECT_EQ(static_cast<std::size_t>(info.pictureBytes), frameBytes);
        // Backwards: each picture is reached by a seek, the passed-through ones shared as decoded.
        for (int n = kindFrames - 1; n >= 0; --n)
            EXPECT_TRUE(packed(*file->frame(n), info.pixelType) == reference.substr(frameBytes * n, frameBytes))
                << "frame " << n;
    }
}

// Through ombrel, whose filters on the C interface take every one of these formats:
// the raw planes written are ffmpeg's, and only a conversion is noted.
TEST_F(FormatFilesTest, RenderedForTheCInterfaceEveryKindIsFfmpegsDecode)
{
    // One render per kind, four at a time, each on two threads.
    std::string lines;
    for (const Kind& k : kinds) {
        test::writeFile(dir_->file(std::string(k.file) + ".om"), std::string("VideoSource(\"") + k.file + "\")\n");
        lines.append("'").append(test::buildDirectory()).append("/ombrel' render ").append(k.file).append(".om -o ");
        lines.append(k.file).append(".yuv --threads 2 --plugin-interface c 2> ").append(k.file).append(".err\n");
    }
    const test::CommandResult r = test::runShell("cd '" + dir_->path() + "' && xargs -P 4 -I{} -d '\\n' sh -c {}", lines);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.file);
        const int delivered = av_get_pix_fmt(k.delivered);
        const std::string note = std::string("VideoSource: ") + k.file + " is " + k.format + "; converting it to " +
                                 k.delivered + " (" + pixelTypeInWords(deliveredFormat(delivered, true).pixelType) +
                                 ")\n";
        EXPECT_EQ(test::readFile(dir_->file(std::string(k.file) + ".err")),
                  layoutDiffers(k.format, k.delivered) ? note : "");
        EXPECT_TRUE(test::readFile(dir_->file(std::string(k.file) + ".yuv")) ==
                    test::readFile(dir_->file(std::string(k.file) + ".raw")));
    }
}

TEST_F(FormatFilesTest, ConvertFalseRefusesWhatWouldBeConvertedNamingBothFormats)
{
    server::VideoFileOptions o;
    o.allFormats = true;
    o.convert = false;
    EXPECT_NO_THROW(server::VideoFile::open(dir_->file("gray16le.mkv"), "gray16le.mkv", o));
    try {
        server::VideoFile::open(dir_->file("nv12.nut"), "nv12.nut", o);
        FAIL() << "nv12 was not refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "nv12.nut: the video is nv12, which VideoSource hands on as yuv420p (8-bit 4:2:0), and "
                               "convert=false refuses to convert it");
    }
}

} // namespace
} // namespace om
