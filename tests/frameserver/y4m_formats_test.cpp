// YUV4MPEG2 at every colour space ffmpeg writes: what ombrel reads is what ffmpeg
// decodes, what it writes is ffmpeg's own stream byte for byte, a pipe through the
// program loses nothing, and formats the stream cannot carry are refused.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "frameserver/env/environment.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/env/pixel_format.h"
#include "frameserver/sinks/y4m_writer.h"
#include "frameserver/sources/y4m_format.h"
#include "frameserver/sources/y4m_source.h"
#include "tests/support/frameserver_files.h"

namespace om::server {
namespace {

bool haveFfmpeg()
{
    return test::runShell("command -v ffmpeg >/dev/null").status == 0;
}

const std::string ffmpeg = "ffmpeg -hide_banner -loglevel error -nostdin ";

struct Case {
    const char* pixFmt; // ffmpeg's name
    const char* tag;    // the C field ffmpeg writes
    const char* format; // ombrel's words for it
};

const Case cases[] = {
    {"yuv420p", "C420jpeg", "8-bit 4:2:0 (YV12)"},
    {"yuv422p", "C422", "8-bit 4:2:2 (YV16)"},
    {"yuv444p", "C444", "8-bit 4:4:4 (YV24)"},
    {"yuv411p", "C411", "8-bit 4:1:1 (YV411)"},
    {"gray", "Cmono", "8-bit greyscale (Y8)"},
    {"yuv420p10le", "C420p10", "10-bit 4:2:0 (YUV420P10)"},
    {"yuv420p12le", "C420p12", "12-bit 4:2:0 (YUV420P12)"},
    {"yuv420p14le", "C420p14", "14-bit 4:2:0 (YUV420P14)"},
    {"yuv420p16le", "C420p16", "16-bit 4:2:0 (YUV420P16)"},
    {"yuv422p10le", "C422p10", "10-bit 4:2:2 (YUV422P10)"},
    {"yuv422p12le", "C422p12", "12-bit 4:2:2 (YUV422P12)"},
    {"yuv422p14le", "C422p14", "14-bit 4:2:2 (YUV422P14)"},
    {"yuv422p16le", "C422p16", "16-bit 4:2:2 (YUV422P16)"},
    {"yuv444p10le", "C444p10", "10-bit 4:4:4 (YUV444P10)"},
    {"yuv444p12le", "C444p12", "12-bit 4:4:4 (YUV444P12)"},
    {"yuv444p14le", "C444p14", "14-bit 4:4:4 (YUV444P14)"},
    {"yuv444p16le", "C444p16", "16-bit 4:4:4 (YUV444P16)"},
    {"gray10le", "Cmono10", "10-bit greyscale (Y10)"},
    {"gray12le", "Cmono12", "12-bit greyscale (Y12)"},
    {"gray16le", "Cmono16", "16-bit greyscale (Y16)"},
};

struct Y4MFormats : ::testing::Test {
    test::ScratchDir dir;
    Environment env;
    void SetUp() override
    {
        if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    }
};

TEST_F(Y4MFormats, ReadsWhatFfmpegDecodesAndWritesFfmpegsOwnStream)
{
    // One ffmpeg for every colour space: its stream and its raw planes of the same frames
    // (the source's duration ends every output; -frames:v would end the first only).
    std::string command = "cd '" + dir.path() + "' && " + ffmpeg + "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.08";
    for (const Case& c : cases)
        command += std::string(" -strict -1 -pix_fmt ") + c.pixFmt + " -f yuv4mpegpipe " + c.pixFmt + ".y4m -pix_fmt " +
                   c.pixFmt + " -f rawvideo " + c.pixFmt + ".raw";
    const test::CommandResult made = test::runShell(command);
    ASSERT_EQ(made.status, 0) << made.err;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixFmt);
        const std::string in = test::readFile(dir.file(std::string(c.pixFmt) + ".y4m"));
        ASSERT_NE(in.find(std::string(" ") + c.tag + " "), std::string::npos) << in.substr(0, 80);
        const auto reader = Y4MReader::open(dir.file(std::string(c.pixFmt) + ".y4m"), c.pixFmt, 4);
        Y4MSourceClip clip(reader);
        const VideoInfo& vi = clip.GetVideoInfo();
        EXPECT_EQ(formatName(vi), c.format);
        ASSERT_EQ(vi.num_frames, 2);

        // The planes, in stream order, are ffmpeg's raw frames.
        std::string samples;
        for (int n = 0; n < 2; ++n) {
            const PVideoFrame f = clip.GetFrame(n, &env);
            for (int k = 0; k < planeCountOf(vi); ++k) {
                const Plane p = readablePlane(*f, k);
                for (int r = 0; r < p.height; ++r)
                    samples.append(reinterpret_cast<const char*>(p.data) + static_cast<std::ptrdiff_t>(r) * p.pitch,
                                   static_cast<std::size_t>(p.rowBytes));
            }
        }
        EXPECT_TRUE(samples == test::readFile(dir.file(std::string(c.pixFmt) + ".raw")));

        // Written again: the same stream, header included.
        const std::string out = dir.file(std::string(c.pixFmt) + ".out.y4m");
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        {
            Y4MWriter writer(fd, out, vi, reader->header().properties);
            for (int n = 0; n < 2; ++n) writer.write(*clip.GetFrame(n, &env));
        }
        ::close(fd);
        const std::string again = test::readFile(out);
        EXPECT_EQ(again.substr(0, again.find('\n')), in.substr(0, in.find('\n')));
        EXPECT_TRUE(again == in);
    }
}

TEST_F(Y4MFormats, APipeThroughOmbrelKeepsSixteenBitSamples)
{
    test::writeFile(dir.file("s.om"), "Y4MSource(\"-\")\n");
    const std::string source = ffmpeg + "-f lavfi -i testsrc2=size=96x64:rate=25:duration=0.12 -strict -1 -pix_fmt yuv444p16le ";
    const test::CommandResult direct = test::runShell(source + "-f rawvideo -");
    const test::CommandResult piped =
        test::runShell("cd '" + dir.path() + "' && " + source + "-f yuv4mpegpipe - | '" + test::buildDirectory() +
                       "/ombrel' render s.om -o - | " + ffmpeg + "-f yuv4mpegpipe -i - -f rawvideo -pix_fmt yuv444p16le -");
    ASSERT_EQ(direct.status, 0) << direct.err;
    ASSERT_EQ(piped.status, 0) << piped.err;
    ASSERT_EQ(direct.out.size(), 3u * 96 * 64 * 3 * 2);
    EXPECT_TRUE(piped.out == direct.out);
}

TEST_F(Y4MFormats, FormatsTheStreamCannotCarryAreRefused)
{
    const struct {
        int pixelType;
        const char* words;
    } refused[] = {
        {VideoInfo::CS_RGBP, "8-bit planar RGB (RGBP)"},
        {VideoInfo::planarFormat(VideoInfo::CS_GENERIC_RGBP, 16), "16-bit planar RGB (RGBP16)"},
        {VideoInfo::planarFormat(VideoInfo::CS_GENERIC_Y, 14), "14-bit greyscale (Y14)"},
    };
    for (const auto& r : refused) {
        VideoInfo vi;
        vi.width = 16;
        vi.height = 8;
        vi.pixel_type = r.pixelType;
        EXPECT_EQ(y4mRefusal(vi), std::string("YUV4MPEG2 (as ffmpeg reads it) has no colour space for ") + r.words +
                                      "; it carries " + y4mColourSpaces + " (write a .yuv file for raw planes)");
        EXPECT_THROW(Y4MWriter(1, "out.y4m", vi), std::runtime_error);
        EXPECT_NO_THROW(Y4MWriter(1, "out.yuv", vi, {}, Y4MWriter::Format::Raw)) << "raw planes take any format";
    }
}

} // namespace
} // namespace om::server
