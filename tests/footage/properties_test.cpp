// What a clip says beyond its samples (rate, aspect, field order, chroma siting,
// range, other header fields) from the sources to the output header, and the
// command line's --arg, --frames and --verbose.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/frameserver_files.h"

namespace om {
namespace {

using test::CommandResult;

// Wraps a path so that the shell takes it as one word and expands nothing in it. The string must
// not hold a single quote itself, since that would end the quoting early.
std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

// Fixture with its own scratch folder. GoogleTest constructs a new fixture for each test, so files
// do not carry over between tests, but within one test they stay: loops below rewrite s.om or
// in.mkv under the same name, and later steps may use what the last pass left.
struct OmbrelTest : ::testing::Test {
    test::ScratchDir dir;

    // Changes into the scratch folder first, so relative names on the command line start there.
    // The arguments are pasted in unquoted: the shell splits them and strips one level of quotes
    // and backslashes, which the callers count on. The input is what a script reads as "-".
    CommandResult run(const std::string& args, const std::string& input = "")
    {
        return test::runShell("cd " + quoted(dir.path()) + " && " + quoted(test::buildDirectory() + "/ombrel") + " " +
                                  args,
                              input);
    }
    void script(const std::string& name, const std::string& text) { test::writeFile(dir.file(name), text + "\n"); }
    // A file without a newline comes back whole, because find then gives npos and substr takes
    // that as "to the end".
    std::string firstLine(const std::string& file)
    {
        const std::string bytes = test::readFile(dir.file(file));
        return bytes.substr(0, bytes.find('\n'));
    }
};

// A sample that depends on frame, plane and position, so that a misplaced frame, plane or row
// changes the bytes. The sum wraps at 256: n 2, p 1, x 63, y 47 gives 18 + 70 + 63 + 141 = 292,
// stored as 36.
std::uint8_t ramp(int n, int p, int x, int y)
{
    return static_cast<std::uint8_t>(n * 9 + p * 70 + x + y * 3);
}

TEST_F(OmbrelTest, Y4MHeaderPropertiesReachTheOutputThroughFilters)
{
    // Each string serves both as the input's header and, after the magic word, as the expected
    // output header. The whole line is compared, so the order of the fields counts as well as
    // their values, and XCUSTOM has to pass through untouched.
    const std::string fields[] = {
        "W64 H48 F24000:1001 It A1:1 C420mpeg2 XCOLORRANGE=FULL",
        "W64 H48 F25:1 Ib A16:15 C420paldv XYSCSS=420PALDV XCOLORRANGE=LIMITED XCUSTOM=kept", // ffmpeg's order
        "W64 H48 F30000:1001 Im A0:0 C420jpeg",
    };
    for (const std::string& f : fields) {
        test::writeFile(dir.file("in.y4m"), test::makeY4M(f, 64, 48, 3, ramp));
        // The second source's properties do not matter: the first source's are kept.
        script("s.om", "a = Y4MSource(\"in.y4m\")\nb = BlankClip(64, 48, 3)\nom_logic(a.om_invert(), b, mode=\"max\")");
        ASSERT_EQ(run("render s.om -o out.y4m").status, 0) << f;
        std::string expected = "YUV4MPEG2 " + f;
        if (f.find(" A0:0") != std::string::npos) expected.erase(expected.find(" A0:0"), 5); // unknown: left out
        EXPECT_EQ(firstLine("out.y4m"), expected);
        // The same through a pipe.
        script("p.om", "Y4MSource(\"-\").om_binarize()");
        // The status is not asserted here: a failed run shows up as a wrong or empty first line,
        // with the program's errors printed beside it.
        const CommandResult r = run("render p.om -o - --threads 3", test::makeY4M(f, 64, 48, 3, ramp));
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), expected) << r.err;
    }
}

// The two inputs differ in frame rate and only the file states a field order, so the output's
// header shows which one it came from. Neither names a chroma format, yet C420jpeg is expected in
// the output.
TEST_F(OmbrelTest, ASpliceOfAFileAndAPipeHasTheFilesFramesThenThePipesAndTheFilesHeader)
{
    const std::string file = test::makeY4M("W64 H48 F24:1 It", 64, 48, 3, ramp);
    // Shifting n by 50 keeps the pipe's frames distinct from the file's: the file's three start
    // from 0, 9 and 18, the pipe's five from 450 to 486, which wrap to 194 to 230.
    const std::string pipe = test::makeY4M("W64 H48 F25:1", 64, 48, 5, [](int n, int p, int x, int y) {
        return ramp(n + 50, p, x, y);
    });
    test::writeFile(dir.file("in.y4m"), file);
    script("s.om", "Y4MSource(\"in.y4m\") ++ Y4MSource(\"-\")");
    const CommandResult r = run("render s.om -o - --threads 4", pipe);
    ASSERT_EQ(r.status, 0) << r.err;
    // One past the newline that ends each header, so that the substrings below hold just the
    // frames, with their FRAME lines.
    const std::size_t fileHeader = file.find('\n') + 1, pipeHeader = pipe.find('\n') + 1;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "YUV4MPEG2 W64 H48 F24:1 It C420jpeg");
    // Compared inside EXPECT_TRUE so that a mismatch does not print some 37 KB of binary samples:
    // 8 frames of 4614 bytes.
    EXPECT_TRUE(r.out.substr(r.out.find('\n') + 1) == file.substr(fileHeader) + pipe.substr(pipeHeader));

    // The pipe in front is refused already by info, before any rendering. Column 16 is the
    // operator itself, after the 14 characters of the first call and a space.
    script("p.om", "Y4MSource(\"-\") + Y4MSource(\"in.y4m\")");
    EXPECT_EQ(run("info p.om", pipe).err,
              "ombrel: p.om:1:16: \"+\": the first clip is read from a pipe, so where it ends is unknown until it does; "
              "put the pipe's clip last, or read a file\n");
}

TEST_F(OmbrelTest, VideoFilePropertiesAreReadAndWritten)
{
    if (test::runShell("command -v ffmpeg").status != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // Encoder options and the header they should lead to. Left, top-left and centre siting become
    // C420mpeg2, C420paldv and C420jpeg; the interlaced flags with top 1 become It. The last case
    // sets no range, so its header must have no XCOLORRANGE field.
    const std::pair<const char*, const char*> cases[] = {
        {"-vf setsar=16/15 -color_range pc -chroma_sample_location left -flags +ildct+ilme -top 1 -c:v libx264",
         "YUV4MPEG2 W96 H64 F30000:1001 It A16:15 C420mpeg2 XCOLORRANGE=FULL"},
        {"-vf setsar=1/1 -color_range tv -chroma_sample_location topleft -c:v libx264",
         "YUV4MPEG2 W96 H64 F30000:1001 Ip A1:1 C420paldv XCOLORRANGE=LIMITED"},
        {"-vf setsar=4/3 -chroma_sample_location center -c:v ffv1", "YUV4MPEG2 W96 H64 F30000:1001 Ip A4:3 C420jpeg"},
    };
    for (const auto& [encoding, header] : cases) {
        const CommandResult made = test::runShell("cd " + quoted(dir.path()) +
                                                  " && ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=30000/1001 "
                                                  "-frames:v 6 -pix_fmt yuv420p " + encoding + " in.mkv");
        ASSERT_EQ(made.status, 0) << made.err;
        // The edge filter stands between source and output, so the properties must survive a
        // filter and not just the reader.
        script("s.om", "VideoSource(\"in.mkv\").om_edge()");
        const CommandResult r = run("render s.om -o out.y4m");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(firstLine("out.y4m"), header) << encoding;
    }
}

// What the decoder says of each picture, and the clip's aspect and timing, as `info
// --frame` shows a frame's properties; a conversion's own range, matrix and siting win.
TEST_F(OmbrelTest, VideoFramesCarryWhatTheDecoderSaysOfThem)
{
    if (test::runShell("command -v ffmpeg").status != 0) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* encoding;
        const char* script; // of in.mkv
        int frame;
        const char* properties;
    };
    // The properties are the complete expected text, so an extra or missing one fails too. Times
    // count from the file's start, not the trimmed clip's: frame 1 after Trim(1, 3) is the file's
    // frame 2, and 2 / 25 = 0.08. Frame 3 of the untrimmed clip gives 3 / 25 = 0.12.
    const Case cases[] = {
        {"-pix_fmt yuv420p -vf setsar=16/15 -color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 "
         "-chroma_sample_location topleft -flags +ildct+ilme -top 1 -c:v libx264",
         "VideoSource(\"in.mkv\").Trim(1, 3)", 1,
         "  _AbsoluteTime=0.08\n  _ChromaLocation=2\n  _ColorRange=1\n  _DurationDen=25\n  _DurationNum=1\n"
         "  _FieldBased=2\n  _Matrix=1\n  _Primaries=1\n  _SARDen=15\n  _SARNum=16\n  _Transfer=1\n"},
        // Full range in the format's name; the chroma is resampled to 4:2:0, so its siting is not the file's.
        {"-pix_fmt yuvj422p -chroma_sample_location center -c:v mjpeg", "VideoSource(\"in.mkv\")", 3,
         "  _AbsoluteTime=0.12\n  _ColorRange=0\n  _DurationDen=25\n  _DurationNum=1\n  _FieldBased=0\n"
         "  _Matrix=5\n  _SARDen=1\n  _SARNum=1\n"},
        // RGB becomes limited-range BT.601.
        {"-pix_fmt rgb24 -color_primaries bt709 -c:v png", "VideoSource(\"in.mkv\")", 0,
         "  _AbsoluteTime=0\n  _ColorRange=1\n  _DurationDen=25\n  _DurationNum=1\n  _FieldBased=0\n"
         "  _Matrix=6\n  _Primaries=1\n  _SARDen=1\n  _SARNum=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const CommandResult made =
            test::runShell("cd " + quoted(dir.path()) + " && ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 "
                           "-frames:v 4 " + c.encoding + " in.mkv");
        ASSERT_EQ(made.status, 0) << made.err;
        script("s.om", c.script);
        const CommandResult r = run("info s.om --frame " + std::to_string(c.frame));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string heading = "frame " + std::to_string(c.frame) + " properties:\n";
        const std::size_t at = r.out.find(heading);
        // This has to stop the test: adding the heading's length to npos would wrap round to a
        // small offset, and the comparison below would then start at a meaningless place.
        ASSERT_NE(at, std::string::npos) << r.out;
        // Runs to the end of the output, so nothing may follow the list of properties.
        EXPECT_EQ(r.out.substr(at + heading.size()), c.properties);
    }
    // A frame past the end is refused as --frame is for a PNG.
    const CommandResult past = run("info s.om --frame 4");
    // s.om and in.mkv are still those of the last case, with 4 frames, so 4 is the first number
    // out of range.
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("ombrel: --frame 4 is past the end of the clip: its frames are 0 to 3\n"), std::string::npos)
        << past.err;
}

// Through the plugin's C interface, a filter's frames, new or written in place, carry its
// first clip's frame properties, whatever the other clips' are.
TEST_F(OmbrelTest, FiltersFramesCarryTheirFirstClipsProperties)
{
    if (test::runShell("command -v ffmpeg").status != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // Both clips have the same size and pixel format, so they can be combined, but differ in rate,
    // matrix, range and field order. Properties taken from b, or mixed from both, would therefore
    // not equal a's.
    const CommandResult made = test::runShell(
        "cd " + quoted(dir.path()) + " && ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 4 " +
        "-pix_fmt yuv422p10le -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range pc " +
        "-flags +ildct+ilme -top 1 -c:v ffv1 a.mkv && ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=50 " +
        "-frames:v 4 -pix_fmt yuv422p10le -colorspace smpte170m -color_range tv -c:v ffv1 b.mkv");
    ASSERT_EQ(made.status, 0) << made.err;
    // Returns the output from the properties' heading on. If the heading is absent, min turns npos
    // into the string's length, giving an empty string instead of an exception from substr. The
    // status is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    const auto propertiesOf = [&](const std::string& clip) {
        script("s.om", "a = VideoSource(\"a.mkv\")\nb = VideoSource(\"b.mkv\")\n" + clip);
        const CommandResult r = run("info s.om --frame 2 --plugin-interface c");
        EXPECT_EQ(r.status, 0) << clip << ": " << r.err;
        return r.out.substr(std::min(r.out.size(), r.out.find("frame 2 properties:")));
    };
    // These three checks keep the loop below from passing for nothing: two empty results would be
    // equal, and if a and b had the same properties, taking the wrong clip's would go unnoticed.
    const std::string source = propertiesOf("a");
    ASSERT_NE(source.find("_Matrix=1\n"), std::string::npos) << source;
    ASSERT_NE(source.find("_FieldBased=2\n"), std::string::npos) << source;
    ASSERT_NE(propertiesOf("b"), source);
    for (const char* clip : {"a.om_edge(\"sobel\", 8, 16)", "a.om_invert()", "om_logic(a, b, mode=\"max\")",
                             "om_merge(a, b, b)", "a.om_expand().om_binarize(100)"})
        EXPECT_EQ(propertiesOf(clip), source) << clip;
}

TEST_F(OmbrelTest, GreyVideoKeepsItsSamplesAndItsRange)
{
    if (test::runShell("command -v ffmpeg").status != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // Full range is where a squeeze shows: testsrc2's greys reach both ends.
    const std::pair<const char*, const char*> cases[] = {{"pc", "XCOLORRANGE=FULL"}, {"tv", "XCOLORRANGE=LIMITED"}};
    for (const auto& [range, field] : cases) {
        SCOPED_TRACE(range);
        // The second ffmpeg command decodes the same file to bare grey samples, which are the
        // reference for the luma.
        const CommandResult made = test::runShell(
            "cd " + quoted(dir.path()) + " && ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 3 " +
            "-vf format=gray -color_range " + range + " -c:v ffv1 in.mkv && ffmpeg -v error -y -i in.mkv " +
            "-f rawvideo -pix_fmt gray grey.raw");
        ASSERT_EQ(made.status, 0) << made.err;
        // For filters of the 2.5 interface, grey becomes 4:2:0 (through the C one it stays grey).
        script("s.om", "VideoSource(\"in.mkv\")");
        const CommandResult r = run("render s.om -o out.yuv --plugin-interface 2.5");
        ASSERT_EQ(r.status, 0) << r.err;
        // The .yuv file holds frames without a header, so the range is read from a second render
        // to standard output, kept short by asking for frame 0 alone.
        const CommandResult header = run("render s.om -o - --frames 0 --plugin-interface 2.5");
        EXPECT_NE(header.out.substr(0, header.out.find('\n')).find(field), std::string::npos) << header.out.substr(0, 80);
        const std::string grey = test::readFile(dir.file("grey.raw")), out = test::readFile(dir.file("out.yuv"));
        // In 4:2:0 the two chroma planes together add half the luma: 6144 + 3072 = 9216 bytes a
        // frame.
        const std::size_t luma = 96 * 64, frame = luma * 3 / 2;
        // Checked first because compare and substr throw when their start lies past the end of the
        // string.
        ASSERT_EQ(out.size(), 3 * frame);
        for (std::size_t n = 0; n < 3; ++n) {
            EXPECT_TRUE(out.compare(n * frame, luma, grey, n * luma, luma) == 0) << "frame " << n << "'s luma";
            // Chroma must be 128 throughout, the neutral value, in both ranges.
            EXPECT_EQ(out.substr(n * frame + luma, luma / 2), std::string(luma / 2, '\x80')) << "frame " << n;
        }
    }
}

TEST_F(OmbrelTest, ArgumentsAreVariablesOfTheirForm)
{
    test::writeFile(dir.file("in.y4m"), test::makeY4M("W64 H48 F25:1", 64, 48, 4, ramp));
    // Each form is checked by a function that accepts only that type.
    script("s.om", "Y4MSource(path).om_binarize(threshold=th, upper=up).Trim(0, end)");
    // Arguments and the exit status they should give. The clip has 4 frames, so end=3 is its last
    // one. In the final case the shell removes the backslashes and the program receives th="20"
    // with its quotes.
    const std::pair<const char*, int> cases[] = {
        {"-a path=in.y4m -a th=20 -a up=true -a end=3", 0},
        {"--arg path=in.y4m --arg th=20 --arg up=false --arg end=1", 0},
        {"-a path=in.y4m -a th=2.5 -a up=true -a end=3", 1},   // a number is not an integer
        {"-a path=in.y4m -a th=20 -a up=yes -a end=3", 1},     // "yes" is a string, not a boolean
        {"-a path=in.y4m -a th=\\\"20\\\" -a up=true -a end=3", 1}, // quotes make a string
    };
    for (const auto& [args, status] : cases) {
        const CommandResult r = run("render s.om -o out.y4m " + std::string(args));
        EXPECT_EQ(r.status, status) << args << ": " << r.err;
    }
    // Trim includes its end, so 0 to 1 makes 2 frames. Leaving out end must then be reported where
    // the script uses it, at column 61.
    const CommandResult r = run("info s.om -a path=in.y4m -a th=1 -a up=true -a end=1");
    EXPECT_NE(r.out.find("frames: 2\n"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(run("info s.om -a path=in.y4m -a th=1 -a up=true").err,
              "ombrel: s.om:1:61: unknown variable \"end\"\n");
}

TEST_F(OmbrelTest, PathsFromTheCommandLineAreTakenFromTheCurrentFolder)
{
    // The same name beside the script and in the folder the user types in: a path in
    // the script is the script's, one typed with -a the user's.
    ASSERT_EQ(::mkdir(dir.file("scripts").c_str(), 0755), 0);
    // The frame counts tell the two files apart: 3 for the one in the current folder, 5 for the
    // one beside the scripts. The sum of 8 in the combined case rules out one file being read
    // twice, which would give 6 or 10.
    test::writeFile(dir.file("in.y4m"), test::makeY4M("W64 H48 F25:1", 64, 48, 3, ramp));
    test::writeFile(dir.file("scripts/in.y4m"), test::makeY4M("W64 H48 F25:1", 64, 48, 5, ramp));
    script("scripts/arg.om", "Y4MSource(path)");
    script("scripts/literal.om", "Y4MSource(\"in.y4m\")");
    // Both in one script: 5 frames from the script's folder, then 3 from the user's.
    script("scripts/both.om", "Y4MSource(\"in.y4m\") ++ Y4MSource(path)");
    const std::pair<const char*, const char*> cases[] = {
        {"scripts/arg.om -a path=in.y4m", "frames: 3\n"},
        {"scripts/literal.om", "frames: 5\n"},
        {"scripts/both.om -a path=in.y4m", "frames: 8\n"},
    };
    for (const auto& [args, expected] : cases) {
        const CommandResult r = run("info " + std::string(args));
        ASSERT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_NE(r.out.find(expected), std::string::npos) << args << ": " << r.out;
    }
}

TEST_F(OmbrelTest, FramesSelectsARangeAnOpenRangeOrOneFrame)
{
    test::writeFile(dir.file("in.y4m"), test::makeY4M("W64 H48 F25:1", 64, 48, 10, ramp));
    script("s.om", "Y4MSource(\"in.y4m\")");
    const std::string all = test::readFile(dir.file("in.y4m"));
    // A frame is "FRAME\n", 6 bytes, and 4608 bytes of 4:2:0 samples, so frame n starts at header
    // + n * 4614.
    const std::size_t header = all.find('\n') + 1, frame = 6 + 64 * 48 * 3 / 2;
    // Range, first frame and count. Both ends are included: 2-5 is 4 frames, and 7- runs through
    // the last, 9, making 3.
    const std::tuple<const char*, int, int> cases[] = {{"2-5", 2, 4}, {"7-", 7, 3}, {"4", 4, 1}, {"0-", 0, 10}};
    for (const auto& [range, first, count] : cases)
        for (const char* threads : {"1", "4"}) {
            // The output must be the very bytes of that slice of the input, in order, with one
            // thread and with four.
            const CommandResult r = run("render s.om -o - --frames " + std::string(range) + " --threads " + threads);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.out.substr(r.out.find('\n') + 1) == all.substr(header + first * frame, count * frame)) << range;
            const CommandResult b = run("bench s.om --frames " + std::string(range) + " --threads " + threads);
            // rfind with start 0 can match just at the beginning, so this tests for a prefix
            // without searching further.
            EXPECT_EQ(b.out.rfind(std::to_string(count) + " frames, 64x48", 0), 0u) << b.out << b.err;
        }
}

TEST_F(OmbrelTest, PluginInformationOnlyWithVerboseAndErrorsAlways)
{
    script("edge.om", "TestPattern(64, 48, 2).om_edge(\"sobel\")");
    // Standard error must be empty here; with --verbose the line appears once, although two
    // threads render.
    CommandResult r = run("render edge.om -o out.y4m --threads 2");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    r = run("render edge.om -o out.y4m --threads 2 --verbose");
    EXPECT_EQ(r.err, "Edge : using sobel detector\n");
    script("lut.om", "TestPattern(64, 48, 2).om_lut(expr=\"x +\")");
    // "x +" leaves the addition one operand short. Both the plugin's own message and the program's
    // error must appear without --verbose.
    r = run("info lut.om");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "unvalid expression : not enough values stacked\nombrel: lut.om:1:24: om_lut: lut : invalid yExpr\n");
}

TEST_F(OmbrelTest, FunctionsDescribesOneFunction)
{
    const CommandResult r = run("functions om_edge");
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the beginning of the signature is fixed, so parameters after thY2 can change without
    // touching this test. Positions count the clip as 1, which puts mode at 2.
    EXPECT_EQ(r.out.rfind("om_edge(clip, mode=string, thY1=integer, thY2=integer,", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n  mode        string, by name or in position 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  sse3        boolean, by name"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("What they mean and their defaults: docs/edge-motion.md\n"), std::string::npos) << r.out;
}

} // namespace
} // namespace om
