// YUV4MPEG2 at every colour space ffmpeg writes: what ombrel reads is what ffmpeg
// decodes, what it writes is ffmpeg's own stream byte for byte, a pipe through the
// program loses nothing, and formats the stream cannot carry are refused. The header's
// range, siting, fields, aspect and rate become each frame's properties, and the
// first frame's say what the written header states.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "frameserver/env/environment.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/env/frame_properties.h"
#include "frameserver/env/pixel_format.h"
#include "frameserver/sinks/y4m_writer.h"
#include "frameserver/sources/y4m_format.h"
#include "frameserver/sources/y4m_source.h"
#include "tests/support/frameserver_files.h"

namespace om::server {
namespace {

// Runs streams two ways: through Y4MReader, Y4MSourceClip and Y4MWriter in this process, or
// through the built ombrel program in a shell command, whose exit status is checked before its
// output is compared. The fixture gives each of its tests a scratch directory and an Environment,
// and skips them when the shell cannot find ffmpeg. The tests outside the fixture make their own
// small streams or frames and run without ffmpeg. Most expectations sit in tables, one row to a
// format or header, and SCOPED_TRACE names the failing row where a loop makes several checks.
bool haveFfmpeg()
{
    return test::runShell("command -v ffmpeg >/dev/null").status == 0;
}

// Ends in a space because options are appended straight to it. With only errors logged, the
// captured error text of a failed command is the reason for the failure.
const std::string ffmpeg = "ffmpeg -hide_banner -loglevel error -nostdin ";

// pixFmt is also the base name of the row's .y4m, .raw and .out.y4m files, so it must be unique in
// the table.
struct Case {
    const char* pixFmt; // ffmpeg's name
    const char* tag;    // the C field ffmpeg writes
    const char* format; // ombrel's words for it
};

// 14-bit greyscale has no row here: FormatsTheStreamCannotCarryAreRefused expects it to be turned
// away.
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
    // A skip in SetUp keeps the test body from running, so a machine without ffmpeg reports these
    // tests as skipped, not failed.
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
    // ffmpeg applies output options only to the next output file, so -strict -1, which admits the
    // formats outside the official YUV4MPEG2 set, is repeated before each .y4m. Twenty rows give
    // forty output files, each of 0.08 s at 25 frames a second, which is 2 frames.
    for (const Case& c : cases)
        command += std::string(" -strict -1 -pix_fmt ") + c.pixFmt + " -f yuv4mpegpipe " + c.pixFmt + ".y4m -pix_fmt " +
                   c.pixFmt + " -f rawvideo " + c.pixFmt + ".raw";
    const test::CommandResult made = test::runShell(command);
    ASSERT_EQ(made.status, 0) << made.err;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixFmt);
        const std::string in = test::readFile(dir.file(std::string(c.pixFmt) + ".y4m"));
        // The spaces on both sides make this a match of the whole field: C422 must not be found
        // inside C422p10.
        ASSERT_NE(in.find(std::string(" ") + c.tag + " "), std::string::npos) << in.substr(0, 80);
        const auto reader = Y4MReader::open(dir.file(std::string(c.pixFmt) + ".y4m"), c.pixFmt, 4);
        Y4MSourceClip clip(reader);
        const VideoInfo& vi = clip.GetVideoInfo();
        EXPECT_EQ(formatName(vi), c.format);
        ASSERT_EQ(vi.num_frames, 2);

        // The planes, in stream order, are ffmpeg's raw frames.
        std::string samples;
        // Rows are copied one at a time because pitch, the distance between row starts, may exceed
        // rowBytes, while the raw file has no padding. rowBytes counts bytes, so samples deeper
        // than 8 bits need no special case.
        for (int n = 0; n < 2; ++n) {
            const PVideoFrame f = clip.GetFrame(n, &env);
            for (int k = 0; k < planeCountOf(vi); ++k) {
                const Plane p = readablePlane(*f, k);
                for (int r = 0; r < p.height; ++r)
                    samples.append(reinterpret_cast<const char*>(p.data) + static_cast<std::ptrdiff_t>(r) * p.pitch,
                                   static_cast<std::size_t>(p.rowBytes));
            }
        }
        // Compared as a bool, so a mismatch does not print thousands of binary bytes.
        EXPECT_TRUE(samples == test::readFile(dir.file(std::string(c.pixFmt) + ".raw")));

        // Written again: the same stream, header included.
        const std::string out = dir.file(std::string(c.pixFmt) + ".out.y4m");
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        {
            // The block ends the writer's life before its descriptor is closed, and the file is
            // read back only after both.
            Y4MWriter writer(fd, out, vi, reader->header().properties);
            for (int n = 0; n < 2; ++n) writer.write(*clip.GetFrame(n, &env));
        }
        ::close(fd);
        const std::string again = test::readFile(out);
        // The header line is compared on its own first, since a difference there can be printed as
        // text; the whole stream follows.
        EXPECT_EQ(again.substr(0, again.find('\n')), in.substr(0, in.find('\n')));
        EXPECT_TRUE(again == in);
    }
}

TEST_F(Y4MFormats, APipeThroughOmbrelKeepsSixteenBitSamples)
{
    // The name "-" makes the source read standard input, which the pipe below feeds.
    test::writeFile(dir.file("s.om"), "Y4MSource(\"-\")\n");
    const std::string source = ffmpeg + "-f lavfi -i testsrc2=size=96x64:rate=25:duration=0.12 -strict -1 -pix_fmt yuv444p16le ";
    // The reference: the same frames written as raw planes without passing through ombrel.
    const test::CommandResult direct = test::runShell(source + "-f rawvideo -");
    const test::CommandResult piped =
        test::runShell("cd '" + dir.path() + "' && " + source + "-f yuv4mpegpipe - | '" + test::buildDirectory() +
                       "/ombrel' render s.om -o - | " + ffmpeg + "-f yuv4mpegpipe -i - -f rawvideo -pix_fmt yuv444p16le -");
    ASSERT_EQ(direct.status, 0) << direct.err;
    ASSERT_EQ(piped.status, 0) << piped.err;
    // 3 planes of 96 by 64 samples, 3 frames (0.12 s at 25 a second), 2 bytes a sample: 110592
    // bytes. Without this check two empty outputs would count as equal.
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
        // The expected text is built from y4mColourSpaces, so a change to that list needs no
        // change here.
        EXPECT_EQ(y4mRefusal(vi), std::string("YUV4MPEG2 (as ffmpeg reads it) has no colour space for ") + r.words +
                                      "; it carries " + y4mColourSpaces + " (write a .yuv file for raw planes)");
        // The refusal must come from the constructor, before a frame is written. Descriptor 1 is
        // standard output, and neither writer here is given a frame.
        EXPECT_THROW(Y4MWriter(1, "out.y4m", vi), std::runtime_error);
        EXPECT_NO_THROW(Y4MWriter(1, "out.yuv", vi, {}, Y4MWriter::Format::Raw)) << "raw planes take any format";
    }
}

TEST(Y4MFrameProperties, TheHeaderBecomesEachFramesProperties)
{
    // The expected text lists the properties sorted by name, one to a line. A header field that
    // states nothing must leave its property out altogether, as A0:0 does for the aspect and Im
    // for the fields. In the first row frame 1 starts at 1001/30000 s, which is 0.0333666 and so
    // on.
    const struct {
        const char* fields;
        const char* colourSpace; // C field, or empty
        int chromaDivisor;       // of width and height; 0 for greyscale
        const char* properties;  // of frame 1
    } cases[] = {
        {"F30000:1001 It A10:11 XCOLORRANGE=LIMITED", "C420mpeg2", 2,
         "_AbsoluteTime=0.03336666666666667\n_ChromaLocation=0\n_ColorRange=1\n_DurationDen=30000\n"
         "_DurationNum=1001\n_FieldBased=2\n_SARDen=11\n_SARNum=10\n"},
        {"F25:1 Ib XCOLORRANGE=FULL", "C420paldv", 2,
         "_AbsoluteTime=0.04\n_ChromaLocation=2\n_ColorRange=0\n_DurationDen=25\n_DurationNum=1\n_FieldBased=1\n"},
        {"F50:1 Ip A0:0", "C420jpeg", 2,
         "_AbsoluteTime=0.02\n_ChromaLocation=1\n_DurationDen=50\n_DurationNum=1\n_FieldBased=0\n"},
        // No C field: 4:2:0 of no stated siting. 4:4:4 and greyscale have none; Im no code.
        {"F25:1 Ip", "", 2, "_AbsoluteTime=0.04\n_DurationDen=25\n_DurationNum=1\n_FieldBased=0\n"},
        {"F25:1 Im XCOLORRANGE=FULL", "C444", 1, "_AbsoluteTime=0.04\n_ColorRange=0\n_DurationDen=25\n_DurationNum=1\n"},
        {"F25:1 Ip XCOLORRANGE=LIMITED", "Cmono", 0,
         "_AbsoluteTime=0.04\n_ColorRange=1\n_DurationDen=25\n_DurationNum=1\n_FieldBased=0\n"},
    };
    test::ScratchDir dir;
    Environment env;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.colourSpace) + " " + c.fields);
        const int width = 16, height = 8;
        // Bytes of both chroma planes together: 2 * 8 * 4 = 64 for 4:2:0 and 2 * 16 * 8 = 256 for
        // 4:4:4. Greyscale is handled apart because its divisor is 0.
        const int chroma = c.chromaDivisor ? 2 * (width / c.chromaDivisor) * (height / c.chromaDivisor) : 0;
        std::string stream = std::string("YUV4MPEG2 W16 H8 ") + c.fields + (*c.colourSpace ? " " : "") + c.colourSpace + "\n";
        // The payload length must match the header's format exactly, or the next FRAME line would
        // not be where the reader looks for it. The sample value plays no part, as only properties
        // are compared.
        for (int n = 0; n < 2; ++n) stream += "FRAME\n" + std::string(static_cast<std::size_t>(width * height + chroma), '\x50');
        test::writeFile(dir.file("in.y4m"), stream);
        Y4MSourceClip clip(Y4MReader::open(dir.file("in.y4m"), "in.y4m", 4));
        // Frame 1 rather than 0, so that _AbsoluteTime is not zero and depends on the rate: 1/25
        // gives 0.04.
        EXPECT_EQ(propertiesOf(*clip.GetFrame(1, &env)).text(), c.properties);
    }
}

TEST(Y4MFrameProperties, TheWrittenHeaderStatesTheFirstFramesRangeSitingAndFields)
{
    test::ScratchDir dir;
    Environment env;
    VideoInfo vi;
    vi.width = 16;
    vi.height = 8;
    vi.fps_numerator = 25;
    vi.fps_denominator = 1;
    vi.pixel_type = VideoInfo::CS_YV12;
    // These are the fallback values. The frames below state other ones, so the header shows which
    // of the two was used for each field.
    ClipProperties clip;
    clip.range = SampleRange::Limited;
    clip.chromaSiting = ChromaSiting::Left;
    clip.fieldOrder = FieldOrder::TopFirst;
    // Writes the given number of frames, each with the given properties, and returns the header
    // line without its newline. Every call truncates and rewrites the same file.
    const auto header = [&](const std::vector<std::pair<const char*, std::int64_t>>& frameProperties, int frames) {
        const int fd = ::open(dir.file("out.y4m").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        {
            Y4MWriter writer(fd, "out.y4m", vi, clip);
            for (int n = 0; n < frames; ++n) {
                // The samples are never set, because only the header is looked at.
                PVideoFrame f = env.NewVideoFrame(vi);
                for (const auto& [name, value] : frameProperties) propertiesOf(*f).set(name, value);
                writer.write(*f);
            }
            // The header depends on the first frame, so it cannot be settled when the writer is
            // made. With no frame at all it must still be in the file after this.
            writer.finish();
        }
        ::close(fd);
        const std::string out = test::readFile(dir.file("out.y4m"));
        return out.substr(0, out.find('\n'));
    };
    // All three fields differ from the clip's: full range for limited, C420paldv for C420mpeg2 and
    // Ip for It.
    EXPECT_EQ(header({{"_ColorRange", 0}, {"_ChromaLocation", 2}, {"_FieldBased", 0}}, 2),
              "YUV4MPEG2 W16 H8 F25:1 Ip C420paldv XCOLORRANGE=FULL");
    EXPECT_EQ(header({{"_ColorRange", 1}, {"_ChromaLocation", 1}, {"_FieldBased", 1}}, 1),
              "YUV4MPEG2 W16 H8 F25:1 Ib C420jpeg XCOLORRANGE=LIMITED");
    // A siting the header has no tag for is written as centred, as ffmpeg writes it.
    EXPECT_EQ(header({{"_ChromaLocation", 3}}, 1), "YUV4MPEG2 W16 H8 F25:1 It C420jpeg XCOLORRANGE=LIMITED");
    // Where the frame says nothing, and when no frame comes, the clip's own.
    const std::string clipOwn = "YUV4MPEG2 W16 H8 F25:1 It C420mpeg2 XCOLORRANGE=LIMITED";
    EXPECT_EQ(header({}, 1), clipOwn);
    EXPECT_EQ(header({}, 0), clipOwn);
    // The file still holds the output of the last call, the one with no frames: a header line and
    // no FRAME after it.
    EXPECT_EQ(test::readFile(dir.file("out.y4m")), clipOwn + "\n");
}

TEST_F(Y4MFormats, RangeAndSitingRoundTripThroughFfmpegAndConvertBits)
{
    // Full and limited range, each 4:2:0 siting: through ConvertBits to 16 bits and back
    // (new frames, whose properties say what the header states) the stream is
    // ffmpeg's byte for byte; ffmpeg reads the range back from ombrel's 16-bit stream.
    test::writeFile(dir.file("s.om"), "Y4MSource(\"-\").ConvertBits(16).ConvertBits(8)\n");
    // Stops at 16 bits, so that ffprobe judges a deep header ombrel wrote itself and not one
    // brought back to 8 bits.
    test::writeFile(dir.file("deep.om"), "Y4MSource(\"-\").ConvertBits(16)\n");
    const struct {
        const char* options;
        const char* fields; // what the header carries
        const char* range;  // as ffprobe names it
    } cases[] = {
        {"-pix_fmt yuv420p -color_range pc -chroma_sample_location left", "C420mpeg2 XYSCSS=420MPEG2 XCOLORRANGE=FULL", "pc"},
        {"-pix_fmt yuv420p -color_range tv -chroma_sample_location topleft", "C420paldv XYSCSS=420PALDV XCOLORRANGE=LIMITED",
         "tv"},
        {"-pix_fmt yuv444p -color_range pc", "C444 XYSCSS=444 XCOLORRANGE=FULL", "pc"},
    };
    const std::string ombrel = "'" + test::buildDirectory() + "/ombrel'";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const test::CommandResult in = test::runShell(
            ffmpeg + "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.12 " + c.options + " -f yuv4mpegpipe -");
        ASSERT_EQ(in.status, 0) << in.err;
        // Makes sure ffmpeg really wrote the range and siting under test; otherwise the round trip
        // could succeed without covering them.
        ASSERT_NE(in.out.substr(0, in.out.find('\n')).find(c.fields), std::string::npos) << in.out.substr(0, 100);
        // The captured stream is handed to the command as its standard input, where the script's
        // "-" reads it.
        const test::CommandResult out = test::runShell("cd '" + dir.path() + "' && " + ombrel + " render s.om -o -", in.out);
        ASSERT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.out.substr(0, out.out.find('\n')), in.out.substr(0, in.out.find('\n')));
        EXPECT_TRUE(out.out == in.out);
        // The csv option p=0 drops the section name, so ffprobe prints just the range and a
        // newline, such as "pc".
        const test::CommandResult probed =
            test::runShell("cd '" + dir.path() + "' && " + ombrel +
                               " render deep.om -o - | ffprobe -v error -show_entries stream=color_range -of csv=p=0 -",
                           in.out);
        ASSERT_EQ(probed.status, 0) << probed.err;
        EXPECT_EQ(probed.out, std::string(c.range) + "\n");
    }
}

TEST(Y4MFrameProperties, ConvertBitsTakesTheRangeFrameZeroSays)
{
    // A limited clip spliced before a full one, trimmed to the full one's frames: the
    // clip's properties are the limited first source's, frame 0 is full. White (255)
    // made limited from full range is 235 << 8; taken as limited already, 255 << 8.
    test::ScratchDir dir;
    // Luma is 255 and both chroma planes are 128, so only luma depends on how the range is taken.
    const auto white = [](int, int p, int, int) { return static_cast<std::uint8_t>(p ? 128 : 255); };
    test::writeFile(dir.file("limited.y4m"), test::makeY4M("W16 H8 F25:1 XCOLORRANGE=LIMITED", 16, 8, 2, white));
    test::writeFile(dir.file("full.y4m"), test::makeY4M("W16 H8 F25:1 XCOLORRANGE=FULL", 16, 8, 2, white));
    // Each file has 2 frames, so Trim(2, 0) drops the first source and runs to the end. The first
    // script therefore starts on a full frame and gives 235 << 8 = 60160; with the order swapped
    // it starts on a limited one and gives 65280. In the third, fulls=false overrules the full
    // range the frame states. The last stays full range, where 255 becomes 255 * 257 = 65535, the
    // 16-bit maximum.
    const struct {
        const char* script;
        unsigned luma; // of the 16-bit result
    } cases[] = {
        {"(Y4MSource(\"limited.y4m\") ++ Y4MSource(\"full.y4m\")).Trim(2, 0).ConvertBits(16, fulld=false)", 235u << 8},
        {"(Y4MSource(\"full.y4m\") ++ Y4MSource(\"limited.y4m\")).Trim(2, 0).ConvertBits(16, fulld=false)", 255u << 8},
        {"Y4MSource(\"full.y4m\").ConvertBits(16, fulls=false, fulld=false)", 255u << 8},
        {"Y4MSource(\"full.y4m\").ConvertBits(16)", 255u * 257},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        test::writeFile(dir.file("s.om"), std::string(c.script) + "\n");
        // The .yuv output has no header, so the file starts with the first luma sample. One frame
        // is enough, since the spliced clips are trimmed to a single source.
        const test::CommandResult r = test::runShell("cd '" + dir.path() + "' && '" + test::buildDirectory() +
                                                     "/ombrel' render s.om -o out.yuv --frames 0-0");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string raw = test::readFile(dir.file("out.yuv"));
        // A 4:2:0 frame has 1.5 samples to a pixel, and at 2 bytes each that is 3 bytes a pixel:
        // 384 in all.
        ASSERT_EQ(raw.size(), 16u * 8 * 3);
        // Samples are stored low byte first: 0 and 235 give 235 << 8. Without the casts a byte
        // above 127 could be a negative char and spoil the upper bits.
        const unsigned luma = static_cast<unsigned char>(raw[0]) | static_cast<unsigned char>(raw[1]) << 8;
        EXPECT_EQ(luma, c.luma);
    }
}

} // namespace
} // namespace om::server
