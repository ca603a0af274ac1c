// Bad input through the ombrel command: each case runs the command in a fresh folder
// holding a script and a set of good and broken streams, and checks the exit status,
// the one-line reason (the last line on standard error) and that nothing was left
// behind: no output under its final name, no temporary file, and an existing file of
// that name untouched.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/frameserver_files.h"

namespace om {
namespace {

struct Case {
    const char* what;
    std::string script;  // written to s.om
    std::string command; // a shell command; OMBREL stands for the program
    int status;
    std::string message; // the last line on standard error, after "ombrel: "
    std::string input = "";
};

const std::string pattern = "TestPattern(width=64, height=48, length=3)";
const std::string convertHint =
    ", not 8-bit 4:2:0, which is all ombrel reads; convert it with ffmpeg -i INPUT -pix_fmt yuv420p -f yuv4mpegpipe - | "
    "ombrel render SCRIPT ...";
const std::string sameFormat = " 8-bit 4:2:0; all clips must have the same size and format";

std::string frame(int width, int height, int n, const std::string& line = "FRAME\n")
{
    std::string f = line;
    for (int i = 0; i < width * height * 3 / 2; ++i) f.push_back(static_cast<char>(n * 37 + i * 11));
    return f;
}

const std::string goodHeader = "YUV4MPEG2 W64 H48 F25:1 C420jpeg\n";
const std::string goodStream = goodHeader + frame(64, 48, 0) + frame(64, 48, 1) + frame(64, 48, 2);

// The streams every case finds in its folder.
const std::vector<std::pair<std::string, std::string>>& streams()
{
    static const std::vector<std::pair<std::string, std::string>> list{
        {"good.y4m", goodStream},
        {"small.y4m", "YUV4MPEG2 W32 H48 F25:1\n" + frame(32, 48, 0)},
        {"magic.y4m", "YUV4MPEG W64 H48\n" + frame(64, 48, 0)},
        {"truncated.y4m", goodHeader + frame(64, 48, 0) + frame(64, 48, 1).substr(0, 1000)},
        {"frameline.y4m", goodHeader + frame(64, 48, 0) + frame(64, 48, 1, "FRAMX\n") + frame(64, 48, 2)},
        {"empty.y4m", ""},
        {"headeronly.y4m", goodHeader},
        {"unended.y4m", "YUV4MPEG2 W64 H48"},
        {"c444.y4m", "YUV4MPEG2 W64 H48 C444\nFRAME\n" + std::string(64 * 48 * 3, '\0')},
        {"p10.y4m", "YUV4MPEG2 W64 H48 C420p10\nFRAME\n" + std::string(64 * 48 * 3, '\0')},
        {"odd.y4m", "YUV4MPEG2 W63 H48\n" + frame(63, 48, 0)},
        {"huge.y4m", "YUV4MPEG2 W100000 H100000\nFRAME\n"},
        {"nosize.y4m", "YUV4MPEG2 H48\nFRAME\n"},
        {"rate.y4m", "YUV4MPEG2 W64 H48 F25:0\n" + frame(64, 48, 0)},
    };
    return list;
}

std::string lastLine(const std::string& text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

void runCases(const std::vector<Case>& cases)
{
    const std::string program = test::buildDirectory() + "/ombrel";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDir dir;
        test::writeFile(dir.file("s.om"), c.script);
        for (const auto& [name, bytes] : streams()) test::writeFile(dir.file(name), bytes);
        ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
        // An earlier result under the final name must survive a failed render.
        test::writeFile(dir.file("old.y4m"), "earlier output");
        const std::string before = test::listFolder(dir.path());

        const test::CommandResult r =
            test::runShell("cd '" + dir.path() + "' && " + replaceAll(c.command, "OMBREL", "'" + program + "'"), c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(lastLine(r.err), "ombrel: " + c.message);
        EXPECT_EQ(test::listFolder(dir.path()), before) << "files were left behind";
        EXPECT_EQ(test::readFile(dir.file("old.y4m")), "earlier output");
    }
}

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
         "offY, w, h, mmx, isse, sse2, sse3, d3now, d3now2)"},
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
         "s.om:1:13: TestPattern: \"width\" must be even for 4:2:0 video, got 63"},
        {"an absurd size", "BlankClip(width=100000, height=2)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:11: BlankClip: the size 100000x2 is too large (at most 16384 on a side and 67108864 samples)"},
        {"no frames", "TestPattern(length=0)\n", "OMBREL render s.om -o out.y4m", 1,
         "s.om:1:13: TestPattern: \"length\" must be at least 1, got 0"},
    });
}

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

TEST(BadInput, Streams)
{
    const std::string render = "OMBREL render s.om -o out.y4m";
    const auto source = [](const std::string& file) { return "Y4MSource(\"" + file + "\").om_invert()\n"; };
    const std::string at = "s.om:1:11: Y4MSource: ";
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
        {"4:4:4", source("c444.y4m"), render, 1, at + "c444.y4m: the video is C444" + convertHint},
        {"10-bit", source("p10.y4m"), render, 1, at + "p10.y4m: the video is C420p10" + convertHint},
        {"an odd size", source("odd.y4m"), render, 1,
         at + "odd.y4m: the size 63x48 is odd; 4:2:0 video needs an even width and height (crop it with ffmpeg -vf "
              "crop=trunc(iw/2)*2:trunc(ih/2)*2)"},
        {"an absurd size", source("huge.y4m"), render, 1,
         at + "huge.y4m: the size 100000x100000 is too large (at most 16384 on a side and 67108864 samples)"},
        {"no size", source("nosize.y4m"), render, 1, at + "nosize.y4m: the header gives no size (W and H fields)"},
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
        {"4:4:4 in a pipe", source("-"), render, 1, at + "standard input: the video is C444" + convertHint,
         "YUV4MPEG2 W64 H48 C444\nFRAME\n" + std::string(64 * 48 * 3, '\0')},
    };
    // Root reads any file whatever its permissions.
    if (geteuid() != 0)
        cases.push_back({"a file without read permission", source("locked.y4m"),
                         "cp good.y4m locked.y4m && chmod 000 locked.y4m && OMBREL render s.om -o out.y4m; s=$?; rm -f "
                         "locked.y4m; exit $s",
                         1, at + "cannot open locked.y4m: Permission denied"});
    runCases(cases);
}

TEST(BadInput, CommandsAndWrites)
{
    const std::string p = "TestPattern(width=64, height=48, length=50)\n";
    runCases({
        {"standard output is full", p, "OMBREL render s.om -o - > /dev/full", 1,
         "cannot write to standard output: No space left on device"},
        {"a file that outgrows its limit", p, "trap '' XFSZ; ulimit -f 16; OMBREL render s.om -o old.y4m", 1,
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
         "--frames ends past the end of the clip: its frames are 0 to 49"},
        {"a frame past the end", p, "OMBREL render s.om -o out.png --frame 50", 1,
         "--frame 50 is past the end of the clip: its frames are 0 to 49"},
        {"no output", p, "OMBREL render s.om", 2,
         "render needs -o OUT: a .y4m file, a .png file, or - for standard output"},
        {"an unknown output format", p, "OMBREL render s.om -o out.avi", 2,
         "cannot tell the format of \"out.avi\": name it *.y4m or *.png, or use - for YUV4MPEG2 on standard output"},
        {"an unknown command", p, "OMBREL frobnicate", 2,
         "unknown command \"frobnicate\"; the commands are render, info, bench, stats and functions"},
        {"a range that ends before it starts", p, "OMBREL render s.om -o out.y4m --frames 9-3", 2,
         "--frames 9-3 ends before it starts"},
    });
}

} // namespace
} // namespace om
