// Bad input through the ombrel command: each case runs the command in a fresh folder
// holding a script and a set of good and broken streams, and checks the exit status,
// the one-line reason (the last line on standard error) and that nothing was left
// behind: no output under its final name, no temporary file, and an existing file of
// that name untouched. A case that succeeds expects nothing on standard error, or the
// warning it names; a message ending in "..." is matched up to there.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/frameserver_files.h"
#include "tests/support/sanitizers.h"

namespace om {
namespace {

// One row of a test table, filled by position, so the field order matters to every table below. A
// row that feeds nothing to standard input leaves the last field out. Its status and message are
// checked apart, so a row with status 0 can still name a warning.
struct Case {
    std::string what;
    std::string script;  // written to s.om
    // runCases puts the program's path in single quotes before it replaces the placeholder, so a
    // row may use pipes, redirections, ulimit or trap around the program. The status compared is
    // that of the whole shell line, which for a pipeline is its last command's.
    std::string command; // a shell command; OMBREL stands for the program
    // The program's own failures are split in two: 1 when a script, stream, file or limit stops
    // the work, 2 when the command line itself is wrong. A process ended by signal N shows up as
    // 128 + N.
    int status;
    std::string message; // the last line on standard error, after "ombrel: "
    std::string input = "";
};

// Builds the deep and long scripts of HostileScripts. A count of zero or less gives an empty
// string.
std::string repeat(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// With the sanitizers, ulimit -v cannot confine the process (it reserves their shadow
// memory), and SIGSEGV is theirs to report.
constexpr bool sanitized = test::addressSanitized;

// The expected columns further down depend on this text being exactly 42 characters long. In
// pattern + ".om_invert(" the dot is column 43, the function name starts at 44 and its first
// argument at 54, hence "s.om:1:44" and "s.om:1:54". Changing a number here to one with more
// digits shifts them all.
const std::string pattern = "TestPattern(width=64, height=48, length=3)";
// Follows directly after the name of the refused colour space, so it starts with a comma: "the
// video is C420p9" and then this text.
const std::string convertHint =
    ", which ombrel does not read; it reads C420jpeg, C420mpeg2, C420paldv and C420 (8-bit 4:2:0), C422, C444, C411, "
    "Cmono, C420p10 ... C444p16 (10, 12, 14 or 16 bits) and Cmono10, Cmono12, Cmono16; convert it with ffmpeg -i INPUT "
    "-pix_fmt yuv420p -f yuv4mpegpipe - | ombrel render SCRIPT ...";
// Completes a mismatch message after the size of the first clip, as in "the first is 64x48" and
// then this. The leading space belongs to the message.
const std::string sameFormat = " 8-bit 4:2:0; all clips must have the same size and format";

// One stream frame: the FRAME line, then a full-size luma plane and two quarter-size chroma planes
// as one run of bytes. At 64x48 that is 64 * 48 * 3 / 2 = 4608 bytes, or 4614 with the six of
// "FRAME\n". Passing another line makes a frame whose marker is broken but whose samples are
// intact.
std::string frame(int width, int height, int n, const std::string& line = "FRAME\n")
{
    std::string f = line;
    // The value depends on both the frame number and the position and wraps at eight bits, so
    // neighbouring frames differ in content.
    for (int i = 0; i < width * height * 3 / 2; ++i) f.push_back(static_cast<char>(n * 37 + i * 11));
    return f;
}

// Must stay above goodStream: objects at namespace scope in one source file are constructed in the
// order they are defined, and goodStream copies this one.
const std::string goodHeader = "YUV4MPEG2 W64 H48 F25:1 C420jpeg\n";
// 33 header bytes and three frames of 4614, 13875 bytes in all. pausedRender cuts this stream at a
// fixed byte offset, so a change of header or frame size has to be carried over there and to the
// sizes that Signals expects.
const std::string goodStream = goodHeader + frame(64, 48, 0) + frame(64, 48, 1) + frame(64, 48, 2);

// The streams every case finds in its folder.
const std::vector<std::pair<std::string, std::string>>& streams()
{
    // Built once on first use and then written out again for every case. In the truncated stream,
    // frame 1 is cut to 1000 bytes including its FRAME line, which leaves 1000 - 6 = 994 of 4608
    // sample bytes, the number the messages quote. The streams with absurd or missing sizes carry
    // no samples, because their header alone must be enough to refuse them.
    static const std::vector<std::pair<std::string, std::string>> list{
        {"good.y4m", goodStream},
        {"small.y4m", "YUV4MPEG2 W32 H48 F25:1\n" + frame(32, 48, 0)},
        {"magic.y4m", "YUV4MPEG W64 H48\n" + frame(64, 48, 0)},
        {"truncated.y4m", goodHeader + frame(64, 48, 0) + frame(64, 48, 1).substr(0, 1000)},
        {"frameline.y4m", goodHeader + frame(64, 48, 0) + frame(64, 48, 1, "FRAMX\n") + frame(64, 48, 2)},
        {"empty.y4m", ""},
        {"headeronly.y4m", goodHeader},
        {"unended.y4m", "YUV4MPEG2 W64 H48"},
        {"c444.y4m", "YUV4MPEG2 W64 H48 C444alpha\nFRAME\n" + std::string(64 * 48 * 3, '\0')},
        {"p10.y4m", "YUV4MPEG2 W64 H48 C420p9\nFRAME\n" + std::string(64 * 48 * 3, '\0')},
        {"odd.y4m", "YUV4MPEG2 W63 H48\n" + frame(63, 48, 0)},
        {"huge.y4m", "YUV4MPEG2 W100000 H100000\nFRAME\n"},
        {"nosize.y4m", "YUV4MPEG2 H48\nFRAME\n"},
        {"negative.y4m", "YUV4MPEG2 W-640 H48\nFRAME\n"},
        {"vast.y4m", "YUV4MPEG2 W9223372036854775807 H48\nFRAME\n"},
        {"beyond.y4m", "YUV4MPEG2 W64 H99999999999999999999\nFRAME\n"},
        {"rate.y4m", "YUV4MPEG2 W64 H48 F25:0\n" + frame(64, 48, 0)},
    };
    return list;
}

// Trailing newlines go first, so "a\nb\n" gives "b" rather than an empty line. Text without a
// newline comes back whole, and empty text stays empty, which is what a case without a message is
// compared with. Earlier lines on standard error are therefore not checked.
std::string lastLine(const std::string& text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // searched word, such as a build path with OMBREL in it, is not replaced again and the loop
    // ends. The searched word must not be empty, since an empty one is found at every position.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Each case gets its own folder, so no case sees what another one wrote. The order inside the loop
// matters: all files are put in place, then the folder is listed, then the command runs, and the
// same listing is expected afterwards. A command that makes files of its own has to remove them
// before it ends.
void runCases(const std::vector<Case>& cases)
{
    const std::string program = test::buildDirectory() + "/ombrel";
    for (const Case& c : cases) {
        // Adds the case's description to any failure reported below, as all cases of a table share
        // the same source lines.
        SCOPED_TRACE(c.what);
        test::ScratchDir dir;
        test::writeFile(dir.file("s.om"), c.script);
        for (const auto& [name, bytes] : streams()) test::writeFile(dir.file(name), bytes);
        // Serves the cases that name a folder where a stream or a script is expected. If it cannot
        // be made, the assertion returns from this function, and the remaining cases of the table
        // do not run.
        ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
        // An earlier result under the final name must survive a failed render.
        test::writeFile(dir.file("old.y4m"), "earlier output");
        // Taken after the last set-up file is written; any earlier and the set-up itself would
        // count as something left behind.
        const std::string before = test::listFolder(dir.path());

        // Both paths stand in single quotes, so they may hold spaces but no single quote. The
        // working directory is the case's folder, which is why scripts, streams and outputs go by
        // bare names.
        const test::CommandResult r =
            test::runShell("cd '" + dir.path() + "' && " + replaceAll(c.command, "OMBREL", "'" + program + "'"), c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An empty message stands for silence, so the program's name is put in front only when
        // there is something to expect.
        const std::string expected = c.message.empty() ? "" : "ombrel: " + c.message;
        // Both sides are cut to the length before the dots. For "only ..." the expected text is
        // "ombrel: only ...", 16 characters, so the first 13 are compared, "ombrel: only ". A
        // shorter actual line is no problem, because substr stops at the end of the string.
        if (expected.ends_with("..."))
            EXPECT_EQ(lastLine(r.err).substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3));
        else
            EXPECT_EQ(lastLine(r.err), expected);
        // Holds for successful cases as well, so they write to standard output or clean up after
        // themselves.
        EXPECT_EQ(test::listFolder(dir.path()), before) << "files were left behind";
        // The listing shows which names exist, not what the files hold, so the contents of the old
        // output need a check of their own.
        EXPECT_EQ(test::readFile(dir.file("old.y4m")), "earlier output");
    }
}

// Errors in a script's text and in the arguments of its calls. The column is part of what is
// tested: a syntax error points at the character where reading failed, and a wrong argument at the
// argument instead of the call. In om_logic(pattern, 3) the prefix takes 9 columns, the pattern 42
// and the comma with its space 2, so the 3 is at column 54. The size 100000x2 has few samples in
// total and is refused for its side alone.
TEST(BadInput, Scripts)
{
    const std::string p = pattern;
    runCases({
        {"an unclosed call", p + ".om_invert(\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:54: syntax error: expected an argument of om_invert, found the end of the line"},
        {"an unclosed string", "om_lut(" + p + ", expr=\"x 2 *)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:57: syntax error: the string is not closed on this line (missing \")"},
        {"a stray character", p + " $\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:44: syntax error: unexpected character \"$\""},
        {"an assignment without a value", "a = \n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:5: syntax error: expected an expression, found the end of the line"},
        {"an empty script", "", "OMBREL render s.om -o out.y4m", 1,
         "s.om: the script gives no value; its last clip becomes its result, so end it with a clip such as "
         "TestPattern()"},
        {"a value that is no clip", "x = 3\nx\n", "OMBREL info s.om", 1,
         "s.om: the script's value is an integer, not a clip; end the script with a clip"},
        {"last before any clip", "last.om_invert()\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:1: \"last\" has no value yet: no clip has been made before this line"},
        {"a filter without a clip", "om_invert()\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:1: om_invert: needs a clip first; give one, or make one on an earlier line so that \"last\" is a "
         "clip"},
        {"an unknown function", "om_nosuch(" + p + ")\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:1: unknown function \"om_nosuch\" (ombrel functions lists them)"},
        {"a misspelt function", p + ".om_invrt()\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:44: unknown function \"om_invrt\" (did you mean \"om_invert\"?)"},
        {"an unknown parameter", p + ".om_invert(nosuch=1)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:54: om_invert: \"nosuch\" is not a parameter of this function (its parameters: Y, U, V, offX, "
         "offY, w, h, mmx, isse, sse2, sse3, d3now, d3now2, clipscale)"},
        {"a parameter in the wrong case", p + ".om_binarize(Threshold=3)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:56: om_binarize: \"Threshold\" is not a parameter of this function (did you mean \"threshold\"?)"},
        {"a string for an integer", p + ".om_binarize(threshold=\"a\")\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:56: om_binarize: \"threshold\" expects an integer, got a string"},
        {"a float for an integer", p + ".om_binarize(threshold=1.5)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:56: om_binarize: \"threshold\" expects an integer, got a float"},
        {"an integer for a string", p + ".om_edge(mode=3)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:52: om_edge: \"mode\" expects a string, got an integer"},
        {"an integer for a boolean", p + ".om_invert(mmx=1)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:54: om_invert: \"mmx\" expects a boolean (true or false), got an integer"},
        {"a string for a plane mode", p + ".om_invert(U=\"3\")\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:54: om_invert: \"U\" expects an integer, got a string"},
        {"an integer for a clip", "om_logic(" + p + ", 3)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:54: om_logic: argument 2 expects a clip, got an integer"},
        {"an odd size", "TestPattern(width=63, height=48)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:13: TestPattern: \"width\" must be even for 8-bit 4:2:0 (YV12), got 63"},
        {"an absurd size", "BlankClip(width=100000, height=2)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:11: BlankClip: the size 100000x2 is too large (at most 16384 on a side and 67108864 samples)"},
        {"no frames", "TestPattern(length=0)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:13: TestPattern: \"length\" must be at least 1, got 0"},
    });
}

// Here the arguments have the right types and it is their values or the clips that are refused, so
// the position is that of the function name: column 44 after the pattern and a dot, column 1 when
// the call starts the line. The messages are compared character by character, including the
// spacing around colons, so rewording one in a filter means changing it here too.
TEST(BadInput, EveryFiltersOwnMessage)
{
    const std::string p = pattern;
    const std::string render = "OMBREL render s.om -o out.y4m";
    runCases({
        {"om_logic", p + ".om_logic(" + p + ", mode=\"nand\")\n", render, 1,
         "s.om:1:44: om_logic: logic : unknown mode. Available modes are 'and', 'or', 'xor', 'andn', 'min' and 'max'"},
        {"om_expand", p + ".om_expand(mode=\"circle\")\n", render, 1, "s.om:1:44: om_expand : error, unknown mode"},
        {"om_inpand", p + ".om_inpand(mode=\"Square\")\n", render, 1, "s.om:1:44: om_inpand : error, unknown mode"},
        {"om_edge", p + ".om_edge(mode=\"1 2 3\")\n", render, 1, "s.om:1:44: om_edge: Edge : unvalid custom detector"},
        {"om_lut yExpr", p + ".om_lut(expr=\"x +\")\n", render, 1, "s.om:1:44: om_lut: lut : invalid yExpr"},
        {"om_lut uExpr", p + ".om_lut(uExpr=\"x +\", U=3)\n", render, 1, "s.om:1:44: om_lut: lut : invalid uExpr"},
        {"om_lutxy vExpr", "om_lutxy(" + p + ", " + p + ", vExpr=\"1 2\", V=3)\n", render, 1,
         "s.om:1:1: om_lutxy: lutxy : invalid vExpr"},
        {"om_convolution horizontal", p + ".om_convolution(horizontal=\"\")\n", render, 1,
         "s.om:1:44: om_convolution : \"horizontal\" has no coefficients; give one or more numbers separated by "
         "spaces, such as \"1 2 1\""},
        {"om_convolution vertical", p + ".om_convolution(vertical=\"   \")\n", render, 1,
         "s.om:1:44: om_convolution : \"vertical\" has no coefficients; give one or more numbers separated by "
         "spaces, such as \"1 2 1\""},
        // The filters without messages of their own refuse clips that do not match.
        {"om_logic sizes", "om_logic(" + p + ", TestPattern(width=32, height=48))\n", render, 1,
         "s.om:1:1: om_logic: the second clip is 32x48 8-bit 4:2:0 but the first is 64x48" + sameFormat},
        {"om_merge sizes", "om_merge(" + p + ", " + p + ", TestPattern(width=64, height=32))\n", render, 1,
         "s.om:1:1: om_merge: the third clip is 64x32 8-bit 4:2:0 but the first is 64x48" + sameFormat},
        {"om_lutxy sizes", "om_lutxy(" + p + ", TestPattern(width=64, height=50))\n", render, 1,
         "s.om:1:1: om_lutxy: the second clip is 64x50 8-bit 4:2:0 but the first is 64x48" + sameFormat},
        {"om_hysteresis sizes", "om_hysteresis(" + p + ", TestPattern(width=32, height=48))\n", render, 1,
         "s.om:1:1: om_hysteresis: the second clip is 32x48 8-bit 4:2:0 but the first is 64x48" + sameFormat},
        {"sizes from files", "om_logic(Y4MSource(\"good.y4m\"), Y4MSource(\"small.y4m\"))\n", render, 1,
         "s.om:1:1: om_logic: the second clip is 32x48 8-bit 4:2:0 but the first is 64x48" + sameFormat},
    });
}

// The position tells when a fault is found. What shows on opening the stream is reported at the
// path argument, column 11; what shows only while frames are read is reported at the call, column
// 1. The same cut frame thus appears as 1:11 for a file, whose length can be checked beforehand,
// and as 1:1 for a pipe. The width 9223372036854775807 is both odd and too large, and the size
// limit is the one that must be reported.
TEST(BadInput, Streams)
{
    const std::string render = "OMBREL render s.om -o out.y4m";
    // The call to om_invert puts a filter behind the source, so a reading error has to pass
    // through it and still be reported under the source's name and position.
    const auto source = [](const std::string& file) { return "Y4MSource(\"" + file + "\").om_invert()\n"; };
    // "Y4MSource(" takes ten characters, so the path starts in column 11.
    const std::string at = "s.om:1:11: Y4MSource: ";
    // Not const, because one more case joins the table below when the user running the tests makes
    // it meaningful. Rows that read "-" without giving any input test an empty standard input.
    std::vector<Case> cases{
        {"not a stream", source("magic.y4m"), render, 1,
         at + "magic.y4m: not a YUV4MPEG2 stream (it should start with \"YUV4MPEG2 \"; it starts with \"YUV4MPEG W64 H48\")"},
        {"a truncated file", source("truncated.y4m"), render, 1,
         at + "truncated.y4m: the stream is truncated: frame 1 has 994 of its 4608 bytes"},
        // Found only when frame 1 is read: the render fails after frame 0.
        {"a broken FRAME line", source("frameline.y4m"), render, 1,
         "s.om:1:1: Y4MSource: frameline.y4m: frame 1 does not start with a FRAME line (found \"FRAMX\")"},
        {"an empty file", source("empty.y4m"), render, 1, at + "empty.y4m is empty, not a YUV4MPEG2 stream"},
        {"a header alone", source("headeronly.y4m"), render, 1, at + "headeronly.y4m holds no frames"},
        {"an unended header", source("unended.y4m"), render, 1,
         at + "unended.y4m: the header line is not ended by a newline within 4096 bytes"},
        {"4:4:4 with alpha", source("c444.y4m"), render, 1, at + "c444.y4m: the video is C444alpha" + convertHint},
        {"9-bit", source("p10.y4m"), render, 1, at + "p10.y4m: the video is C420p9" + convertHint},
        {"an odd size", source("odd.y4m"), render, 1,
         at + "odd.y4m: the size 63x48 does not suit 8-bit 4:2:0 (YV12), which needs an even width and height (crop "
              "it with ffmpeg -vf crop=trunc(iw/2)*2:trunc(ih/2)*2)"},
        {"an absurd size", source("huge.y4m"), render, 1,
         at + "huge.y4m: the size 100000x100000 is too large (at most 16384 on a side and 67108864 samples)"},
        {"no size", source("nosize.y4m"), render, 1, at + "nosize.y4m: the header gives no size (W and H fields)"},
        {"a negative width", source("negative.y4m"), render, 1,
         at + "negative.y4m: the header's width \"W-640\" is not positive"},
        {"the largest 64-bit width, which is odd", source("vast.y4m"), render, 1,
         at + "vast.y4m: the size 9223372036854775807x48 is too large (at most 16384 on a side and 67108864 samples)"},
        {"a height past 64 bits", source("beyond.y4m"), render, 1,
         at + "beyond.y4m: the header's height \"H99999999999999999999\" is too large (at most 16384)"},
        {"a zero frame rate", source("rate.y4m"), render, 1,
         at + "rate.y4m: the frame rate \"F25:0\" is not of the form F<num>:<den> with positive numbers"},
        {"a missing file", source("missing.y4m"), render, 1, at + "cannot open missing.y4m: No such file or directory"},
        {"a folder", source("folder"), render, 1, at + "folder is a folder, not a YUV4MPEG2 file"},
        {"an unreadable file", source("/proc/self/mem"), render, 1,
         at + "cannot read /proc/self/mem: Input/output error"},
        {"no path", "Y4MSource()\n", render, 1,
         "s.om:1:1: Y4MSource: \"path\" is missing; give a file name, or \"-\" for standard input"},
        {"empty standard input", source("-"), render, 1, at + "standard input is empty, not a YUV4MPEG2 stream"},
        {"a truncated pipe", source("-"), render, 1,
         "s.om:1:1: Y4MSource: standard input: the stream is truncated: frame 1 has 994 of its 4608 bytes",
         goodHeader + frame(64, 48, 0) + frame(64, 48, 1).substr(0, 1000)},
        {"a broken FRAME line in a pipe", source("-"), render, 1,
         "s.om:1:1: Y4MSource: standard input: frame 1 does not start with a FRAME line (found \"FRAMX\")",
         goodHeader + frame(64, 48, 0) + frame(64, 48, 1, "FRAMX\n")},
        {"4:4:4 with alpha in a pipe", source("-"), render, 1, at + "standard input: the video is C444alpha" + convertHint,
         "YUV4MPEG2 W64 H48 C444alpha\nFRAME\n" + std::string(64 * 48 * 4, '\0')},
    };
    // Root reads any file whatever its permissions.
    if (geteuid() != 0)
        cases.push_back({"a file without read permission", source("locked.y4m"),
                         "cp good.y4m locked.y4m && chmod 000 locked.y4m && OMBREL render s.om -o out.y4m; s=$?; rm -f "
                         "locked.y4m; exit $s",
                         1, at + "cannot open locked.y4m: Permission denied"});
    // The case without read permission makes its file inside its own command, after the folder has
    // been listed, and must remove it again for the listing to match. It stores the render's
    // status in s first, because rm would otherwise replace it.
    runCases(cases);
}

// Failures of the output side and of the command line. Rows that write to old.y4m also test that a
// failed render leaves the earlier file alone. With the file size limit, the expected message and
// status 1 mean that the program has to survive the signal the system sends on crossing it,
// SIGXFSZ, whose default action would end it without a word.
TEST(BadInput, CommandsAndWrites)
{
    // Fifty frames, numbered 0 to 49, which the range messages quote. As a stream they come to
    // more than 230,000 bytes, far beyond what "ulimit -f 16" allows, so the write is sure to fail
    // partway.
    const std::string p = "TestPattern(width=64, height=48, length=50)\n";
    runCases({
        {"standard output is full", p, "OMBREL render s.om -o - > /dev/full", 1,
         "cannot write to standard output: No space left on device"},
        {"a file that outgrows its limit", p, "ulimit -f 16; OMBREL render s.om -o old.y4m", 1,
         "cannot write to old.y4m: File too large"},
        {"a folder that does not exist", p, "OMBREL render s.om -o nope/out.y4m", 1,
         "cannot create nope/out.y4m (a temporary file in nope/): No such file or directory"},
        {"a PNG in a folder that does not exist", p, "OMBREL render s.om -o nope/out.png", 1,
         "cannot create nope/out.png (a temporary file in nope/): No such file or directory"},
        {"info on a full standard output", p, "OMBREL info s.om > /dev/full", 1, "cannot write to standard output"},
        {"a script that does not exist", p, "OMBREL render nosuch.om -o out.y4m", 1,
         "cannot open the script nosuch.om: No such file or directory"},
        {"a script that is a folder", p, "OMBREL render folder -o out.y4m", 1, "the script folder is a folder"},
        {"frames past the end", p, "OMBREL render s.om -o old.y4m --frames 40-60", 1,
         "--frames 40-60: frame 60 is past the end of the clip: its frames are 0 to 49"},
        {"a frame past the end", p, "OMBREL render s.om -o out.png --frame 50", 1,
         "--frame 50 is past the end of the clip: its frames are 0 to 49"},
        {"no output", p, "OMBREL render s.om", 2,
         "render needs -o OUT: a .y4m, .yuv or .png file, or - for standard output"},
        {"an unknown output format", p, "OMBREL render s.om -o out.avi", 2,
         "cannot tell the format of \"out.avi\": name it *.y4m, *.yuv or *.png, or use - for YUV4MPEG2 on standard output"},
        {"an unknown command", p, "OMBREL frobnicate", 2,
         "unknown command \"frobnicate\"; the commands are render, info, bench, stats, functions and preview"},
        {"a range that ends before it starts", p, "OMBREL render s.om -o out.y4m --frames 9-3", 2,
         "--frames 9-3 ends before it starts"},
    });
}

// Scripts built to exhaust the stack, memory or time must end with an ordinary message. The NUL
// byte cases need std::string(1, '\0'), because a zero byte inside a plain literal would end the
// string there. Cut at that byte, the path would read good.y4m, a file that exists, so ignoring
// the rest would go unnoticed without an error. A script from /dev/zero has no end, so reading has
// to stop at the limit and not at the end of the input.
TEST(BadInput, HostileScripts)
{
    const std::string p = pattern;
    const std::string render = "OMBREL render s.om -o out.y4m";
    // The columns in front of this text follow from the limit of 1000. For nested parentheses it
    // is the 1001st one. For nested calls of ten characters each, 1000 of them fill 10000 columns
    // and the next starts at 10001. In the method chain, column 12031 is 42 for the pattern, 999
    // calls of 12 characters, and then the dot of the next call.
    const std::string tooDeep = "syntax error: the expression is nested too deeply (more than 1000 levels of calls, "
                                "methods, parentheses and minus signs); assign parts of it to variables on earlier lines";
    const std::string chain = "a = " + p + "\n" + repeat("a = a.om_invert()\n", 999);
    runCases({
        {"100,000 nested parentheses", repeat("(", 100000) + p + repeat(")", 100000) + "\n", render, 1,
         "s.om:1:1001: " + tooDeep},
        {"20,000 nested calls", repeat("om_invert(", 20000) + p + repeat(")", 20000) + "\n", render, 1,
         "s.om:1:10001: " + tooDeep},
        {"a 20,000-call method chain", p + repeat(".om_invert()", 20000) + "\n", render, 1,
         "s.om:1:12031: " + tooDeep},
        {"20,000 minus signs", repeat("-", 20000) + "1\n", render, 1, "s.om:1:1000: " + tooDeep},
        {"a graph one call too deep", chain + "a = a.om_invert()\n" + repeat("a = a.om_invert()\n", 14000), render, 1,
         "s.om:1001:7: om_invert: the clip would be 1001 calls deep (at most 1000): each frame passes through every "
         "call between the sources and the result"},
        {"a graph as deep as allowed, on one thread", chain + "a\n", "OMBREL render s.om -o - --threads 1 > /dev/null", 0, ""},
        {"a graph as deep as allowed, on three", chain + "a\n", "OMBREL render s.om -o - --threads 3 > /dev/null", 0, ""},
        {"a NUL byte in a mode", p + ".om_logic(" + p + ", mode=\"and" + std::string(1, '\0') + "junk\")\n", render,
         1, "s.om:1:106: syntax error: a string cannot hold a NUL byte (byte 0)"},
        {"a NUL byte in a path", "Y4MSource(\"good.y4m" + std::string(1, '\0') + ".txt\")\n", render, 1,
         "s.om:1:20: syntax error: a string cannot hold a NUL byte (byte 0)"},
        {"a script that never ends", "", "OMBREL info /dev/zero", 1,
         "the script /dev/zero is more than 1 MiB; a script is a small text file (at most 1 MiB)"},
        {"a script in a pipe that outgrows the limit", "", "head -c 2000000 /dev/zero 2>/dev/null | OMBREL info /dev/stdin", 1,
         "the script /dev/stdin is more than 1 MiB; a script is a small text file (at most 1 MiB)"},
        {"a clip as long as a pipe's", "TestPattern(64, 48, 2147483647)\n", render, 1,
         "s.om:1:21: TestPattern: \"length\" must be at most 2147483646 frames, got 2147483647"},
    });
}

// The clip's last frame is 2147483645, one less than its length. The six frames 2147483640 to
// 2147483645 make 36 bytes of header and 6 * 4614 bytes of frames, 27720 in all, and the same
// count is expected with one thread and with four. The pipe case asks for far more frames than the
// three it is given, so its end has to be noticed while rendering.
TEST(BadInput, FramesNearTheLargestNumber)
{
    // 2147483646 frames, the longest clip: frame numbers, run starts and look-ahead
    // windows all pass INT_MAX somewhere if computed in int.
    const std::string motion = "TestPattern(64, 48, 2147483646).om_motion()\n";
    // The time limit turns a render that hangs, or walks through two thousand million frames to
    // reach the last ones, into a failed case. Where the output is counted, the status comes from
    // test, so a render cut short shows as a wrong byte count.
    const std::string frames = "timeout 60 OMBREL render s.om -o - --frames ";
    runCases({
        {"the last frames on four threads", motion,
         "test \"$(" + frames + "2147483640-2147483645 --threads 4 | wc -c)\" = 27720", 0, ""},
        {"the last frames on one thread", motion,
         "test \"$(" + frames + "2147483640-2147483645 --threads 1 | wc -c)\" = 27720", 0, ""},
        {"a range that ends at the largest number", motion, frames + "2147483640-2147483647 > /dev/null", 1,
         "--frames 2147483640-2147483647: frame 2147483647 is past the end of the clip: its frames are 0 to 2147483645"},
        {"a pipe asked for frames to the largest number", "Y4MSource(\"-\")\n",
         frames + "0-2147483647 --threads 4 > /dev/null", 1, "--frames 0-2147483647: the input ended after frame 2",
         goodStream},
    });
}

// A render from a pipe that is paused after its first frame, once its temporary output
// file exists: `during` runs then (with $pid the render's), and the rest of the stream
// follows. The render's stderr is kept apart from the shell's own report of how it
// ended. When the render succeeds, `check` must too (the status is 99 otherwise; 98
// when the temporary file did not appear within a minute).
std::string pausedRender(const std::string& output, const std::string& during, const std::string& check = "true")
{
    // The temporary file is looked for beside the final name, so the path is split into the folder
    // to list and the name to search for. Without a slash the folder is the current one.
    const std::size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    // The file is made once the script has read the stream's header; a loaded machine
    // may take a while to get there, so the wait is for the file itself.
    const std::string opened = "n=0; until ls -A " + folder + " | grep -q '^\\." + name + "\\.'; do " +
                               "n=$((n + 1)); [ $n -le 6000 ] || { kill $pid; exit 98; }; sleep 0.01; done; ";
    // Descriptor 3 keeps the pipe's writing end open between the two parts of the stream, so the
    // render waits for data and does not take the pause for the end of the input. The head and
    // tail offsets meet, so no byte is lost or sent twice. A killed render no longer reads, hence
    // the discarded errors of tail. The pipe and err are removed before exit so that the folder
    // listing matches, and s carries the render's status past those commands.
    return "mkfifo pipe && { OMBREL render s.om -o " + output + " < pipe 2>err & pid=$!; exec 3>pipe; " +
           "head -c 4638 good.y4m >&3; " + opened + during + "; tail -c +4639 good.y4m >&3 2>/dev/null; " +
           "exec 3>&-; wait $pid 2>/dev/null; s=$?; cat err >&2; rm -f pipe err; " +
           "[ $s != 0 ] || { " + check + "; } || s=99; exit $s; }";
}

// A signal arrives while the render waits for input with its temporary file present. A signal that
// ends it must still be visible in the status, so the file has to be removed without turning the
// death into an ordinary exit: SIGTERM gives 128 + 15 = 143. An ignored signal must change
// nothing, and the finished file then has 36 header bytes and three frames of 4614, 13878 in all.
TEST(BadInput, Signals)
{
    const std::string p = "Y4MSource(\"-\").om_invert()\n";
    std::vector<Case> cases;
    // The numbers are Linux's. RTMIN+3 is 37 because the C library keeps the first real-time
    // signals for itself and starts at 34.
    for (const auto& [name, number] : std::vector<std::pair<std::string, int>>{
             {"TERM", 15}, {"USR1", 10}, {"ALRM", 14}, {"XCPU", 24}, {"RTMIN+3", 37}, {"SEGV", 11}})
        if (name != "SEGV" || !sanitized)
            cases.push_back({"SIG" + name + " removes the temporary file", p,
                         pausedRender("old.y4m", "kill -" + name + " $pid"), 128 + number, ""});
    // Started ignored (nohup, and SIGINT and SIGQUIT in a background job): the render
    // carries on; the output is removed again to leave the folder as it was.
    for (const std::string name : {"HUP", "INT", "QUIT"})
        cases.push_back({"an ignored SIG" + name, p,
                         "trap '' " + name + "; " +
                             pausedRender("new.y4m", "kill -" + name + " $pid",
                                          "test $(wc -c < new.y4m) = 13878 && rm new.y4m"),
                         0, ""});
    // The folder changes its name between the creation of the temporary file and the end of the
    // render, so the output must be finished without relying on the old path. "ls -A" also shows
    // names that start with a dot, so a temporary file left in the moved folder would fail the
    // check.
    cases.push_back({"the output folder renamed meanwhile", p,
                     "mkdir out && " + pausedRender("out/v.y4m", "mv out moved",
                                                   "test \"$(ls -A moved)\" = v.y4m && rm -r moved"),
                     0, ""});
    runCases(cases);
}

// Too little memory must lead to fewer threads and a warning, or to a refusal, but not to a crash
// or a short output. The successful cases therefore count the bytes written as well as check the
// message.
TEST(BadInput, ResourceLimits)
{
    // 100 frames of 4614 bytes and a 36-byte header give the 461436 expected where the address
    // space is confined.
    const std::string p = "TestPattern(width=64, height=48, length=100).om_invert()\n";
    // A frame is 640 * 480 * 3 / 2 + 6 = 460806 bytes; twenty of them and a 38-byte header give
    // 9216158.
    const std::string vga = "TestPattern(width=640, height=480, length=20).om_invert()\n";
    // Left open on purpose: each case adds its budget and the closing part with the byte count.
    // Only standard output is captured by the substitution, so the warning still reaches the
    // standard error that runCases examines.
    const std::string frames = "test \"$(OMBREL render s.om -o - --threads 15 --max-memory ";
    // By the program's own figures one thread needs about 37 MB here and two about 39 MB. So 40M
    // allows two of the fifteen, 1.5G allows all without a warning, and 10M is refused before
    // anything is written. A budget that cannot be read as a size is a usage error, status 2.
    std::vector<Case> cases{
        {"fewer threads to fit in memory", vga, frames + "40M | wc -c)\" = 9216158", 0,
         "--max-memory 40M: rendering with 2 threads instead of 15 (about 39 MB; 3 MB for each thread at 640x480)"},
        {"a budget that fits", vga, frames + "1.5G | wc -c)\" = 9216158", 0, ""},
        {"not even one thread fits", vga, "OMBREL render s.om -o old.y4m --max-memory 10M", 1,
         "--max-memory 10M is less than this render needs on one thread: about 37 MB at 640x480"},
        {"a size that is none", vga, "OMBREL bench s.om --max-memory 4X", 2,
         "--max-memory expects a size such as 4G, 1.5G or 500M, got \"4X\""},
    };
    // ulimit counts in units of 1024 bytes. Eight threads with stacks as large as the limit of
    // about 1 GB could not fit in the address space of about 4 GB, so this passes only if the
    // stack size is set by the program.
    if (!sanitized) {
        // Threads get a stack of their own size, not the process's (huge) limit.
        cases.push_back({"a huge stack limit", p,
                         "ulimit -s 1000000 && ulimit -v 4000000 && OMBREL render s.om -o - --threads 8 > /dev/null", 0,
                         ""});
        // How many of the 64 threads can start depends on the machine, so only the start of the
        // warning is compared. The output must be complete all the same.
        cases.push_back({"room for a few threads only", p,
                         "ulimit -v 300000 && test \"$(OMBREL render s.om -o - --threads 64 | wc -c)\" = 461436", 0,
                         "only ..."});
    }
    runCases(cases);
}

} // namespace
} // namespace om
