// The ombrel command: its commands and options, its outputs, its failures, and a
// real ffmpeg pipe.

#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "frameserver/sinks/png_writer.h"
#include "frameserver/script/session.h"
#include "tests/support/frameserver_files.h"

namespace om {
namespace {

using test::CommandResult;

// Single quotes keep the shell from interpreting spaces or dollar signs in a path. A single quote
// inside the text would end the quoting early, so the text must not hold one.
std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

// googletest makes a new fixture object for each test, so each one starts with its own scratch
// folder and nothing carries over between them. Tests normally write a script, call run and then
// look at the folder. Those that need the program inside a longer shell line build it themselves
// from dir and ombrel.
struct CliTest : ::testing::Test {
    test::ScratchDir dir;
    const std::string ombrel = quoted(test::buildDirectory() + "/ombrel");

    // The arguments reach the shell unquoted, which lets a test add a redirection such as ">
    // /dev/full". Since the command starts in the scratch folder, file names in arguments and
    // messages stay short and the same on every machine.
    CommandResult run(const std::string& args, const std::string& input = "")
    {
        return test::runShell("cd " + quoted(dir.path()) + " && " + ombrel + " " + args, input);
    }
    // Ends the text with a newline, so callers leave the last one out. The name may contain a
    // folder, as in "sub/file.om", if that folder has been made before.
    std::string script(const std::string& name, const std::string& text)
    {
        test::writeFile(dir.file(name), text + "\n");
        return name;
    }
    // The file's bytes, or a note that it is missing.
    std::string file(const std::string& name)
    {
        // The note makes a comparison with expected bytes fail readably. Two missing files would
        // compare equal, though, so a test that compares one output with another has to check
        // first that both renders succeeded.
        return test::fileExists(dir.file(name)) ? test::readFile(dir.file(name)) : "(missing)";
    }
};

// Gives each sample a value from its frame, plane and position, wrapped to eight bits: frame 1,
// plane 1, x 2, y 3 gives 13 + 80 + 4 + 21 = 118. As 13 is odd, the offsets of frames less than
// 256 apart differ, so a frame delivered out of order changes the output.
std::uint8_t sampleOf(int n, int p, int x, int y)
{
    return static_cast<std::uint8_t>(n * 13 + p * 80 + x * 2 + y * 7);
}

// Help that was asked for is a normal result: it goes to standard output with status 0, and
// standard error stays empty. Only the start of each text is fixed, so the rest can be reworded
// freely.
TEST_F(CliTest, HelpForTheProgramAndEachCommand)
{
    const std::pair<const char*, const char*> cases[] = {
        {"--help", "usage: ombrel COMMAND [options]\n"},         {"help", "usage: ombrel COMMAND [options]\n"},
        {"render --help", "usage: ombrel render SCRIPT -o OUT"},  {"help info", "usage: ombrel info SCRIPT [options]\n"},
        {"bench -h", "usage: ombrel bench SCRIPT [--frames A-B]"}, {"functions --help", "usage: ombrel functions [NAME]\n"},
    };
    for (const auto& [args, start] : cases) {
        const CommandResult r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        // rfind with position 0 can match nowhere but at the start, so this is a prefix test that
        // does not search the whole text.
        EXPECT_EQ(r.out.rfind(start, 0), 0u) << args << ": " << r.out;
        EXPECT_EQ(r.err, "") << args;
    }
}

// Mistakes that can be seen from the command line alone. The named t.om does not exist, and the
// range 3-1 would be inside the clip if turned round, so the expected messages also show that
// these checks come before any file is opened or frame rendered.
TEST_F(CliTest, UsageErrorsGiveOneLineAndStatusTwo)
{
    script("s.om", "TestPattern(64, 48, 4)");
    const std::pair<const char*, const char*> cases[] = {
        {"", "no command given; the commands are render, info, bench, stats, functions and preview (see ombrel --help)"},
        {"draw s.om", "unknown command \"draw\"; the commands are render, info, bench, stats, functions and preview"},
        {"info", "info needs a script file (see ombrel info --help)"},
        {"info s.om t.om", "one script at a time: \"s.om\" and \"t.om\""},
        {"info s.om --bogus", "unknown option --bogus (see ombrel info --help)"},
        {"info s.om --threads 2", "--threads is not an option of info (see ombrel info --help)"},
        {"preview s.om --port 0", "--port must be at least 1, got 0"},
        {"preview s.om --port 70000", "--port must be from 1 to 65535, got 70000"},
        {"render s.om -o x.png --port 8000", "--port is not an option of render (see ombrel render --help)"},
        {"preview", "preview needs a script file (see ombrel preview --help)"},
        {"render s.om", "render needs -o OUT: a .y4m, .yuv or .png file, or - for standard output"},
        {"render s.om -o out.mp4",
         "cannot tell the format of \"out.mp4\": name it *.y4m, *.yuv or *.png, or use - for YUV4MPEG2 on standard output"},
        {"render s.om -o out.png --frames 1-2", "--frames is for video output; a PNG holds one frame: use --frame N"},
        {"render s.om -o out.y4m --frame 2", "--frame is for .png output; for video use --frames N"},
        {"render s.om -o out.y4m --frames -3",
         "--frames expects A-B, A- (to the end) or N (one frame), such as 0-99, got \"-3\""},
        {"render s.om -o out.y4m --frames 1-x",
         "--frames expects A-B, A- (to the end) or N (one frame), such as 0-99, got \"1-x\""},
        {"render s.om -o out.y4m -a 2x=1", "-a expects name=value with a name of letters, digits and _, such as th=20, got \"2x=1\""},
        {"render s.om -o out.y4m --arg th", "--arg expects name=value with a name of letters, digits and _, such as th=20, got \"th\""},
        {"render s.om -o out.y4m --frames 3-1", "--frames 3-1 ends before it starts"},
        {"render s.om -o out.png --plane X", "--plane expects Y, U or V, got \"X\""},
        {"render s.om -o out.y4m --threads 0", "--threads must be at least 1, got 0"},
        {"render s.om -o out.y4m --threads", "--threads needs a value"},
        {"bench s.om --frames ten", "--frames expects A-B, A- (to the end) or N (one frame), such as 0-99, got \"ten\""},
        {"functions om_edge om_lut", "one function at a time: \"om_edge\" and \"om_lut\""},
    };
    for (const auto& [args, message] : cases) {
        const CommandResult r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        // The whole of standard error is compared, so a second line, such as a usage text after
        // the reason, would fail here.
        EXPECT_EQ(r.err, std::string("ombrel: ") + message + "\n") << args;
        EXPECT_EQ(r.out, "") << args;
    }
}

// The command lines are well formed here, and it takes the script, its input or the output
// location to see that they cannot work. That is why a range past the end has status 1 while a
// reversed one has status 2: only the first needs the clip's length.
TEST_F(CliTest, FailuresGiveOneLineAndStatusOne)
{
    // The fault is on the second line: "x = om_invert(" takes 14 columns, "Y=3" goes up to 17 and
    // the first comma is 18, so the unexpected second comma is at 19.
    script("syntax.om", "TestPattern(64, 48)\nx = om_invert(Y=3,,)");
    script("string.om", "\"just words\"");
    script("short.om", "TestPattern(64, 48, 4)");
    script("422.om", "Y4MSource(\"in422.y4m\")");
    // The FRAME line has no samples after it. The colour space must be refused from the header,
    // before the missing bytes could be reported as a truncated stream.
    test::writeFile(dir.file("in422.y4m"), "YUV4MPEG2 W64 H48 F25:1 C422p9\nFRAME\n");
    script("folder.om", "Y4MSource(\"sub\")");
    std::filesystem::create_directory(dir.file("sub"));
    // A folder with a valid output extension gets past the check of the format, so it reaches the
    // check for an existing folder of that name.
    std::filesystem::create_directory(dir.file("sub.y4m"));
    const std::pair<const char*, const char*> cases[] = {
        {"info missing.om", "cannot open the script missing.om: No such file or directory"},
        {"info syntax.om", "syntax.om:2:19: syntax error: expected an argument of om_invert, found \",\""},
        {"info string.om", "string.om: the script's value is a string, not a clip; end the script with a clip"},
        {"render short.om -o out.y4m --frames 2-9", "--frames 2-9: frame 9 is past the end of the clip: its frames are 0 to 3"},
        {"render short.om -o out.y4m --frames 4-", "--frames 4-: frame 4 is past the end of the clip: its frames are 0 to 3"},
        {"functions om_edgy", "there is no function \"om_edgy\" (did you mean \"om_edge\"?)"},
        {"render short.om -o out.png --frame 4", "--frame 4 is past the end of the clip: its frames are 0 to 3"},
        {"bench short.om --frames 0-4", "--frames 0-4: frame 4 is past the end of the clip: its frames are 0 to 3"},
        {"info 422.om",
         "422.om:1:11: Y4MSource: in422.y4m: the video is C422p9, which ombrel does not read; it reads C420jpeg, "
         "C420mpeg2, C420paldv and C420 (8-bit 4:2:0), C422, C444, C411, Cmono, C420p10 ... C444p16 (10, 12, 14 or 16 "
         "bits) and Cmono10, Cmono12, Cmono16; convert it with ffmpeg -i INPUT -pix_fmt yuv420p -f yuv4mpegpipe - | "
         "ombrel render SCRIPT ..."},
        {"info folder.om", "folder.om:1:11: Y4MSource: sub is a folder, not a YUV4MPEG2 file"},
        {"render short.om -o sub.y4m", "the output sub.y4m is a folder"},
        {"render short.om -o nowhere/out.y4m",
         "cannot create nowhere/out.y4m (a temporary file in nowhere/): No such file or directory"},
    };
    for (const auto& [args, message] : cases) {
        const CommandResult r = run(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, std::string("ombrel: ") + message + "\n") << args;
    }
    // Lists just the files set up above, in sorted order, so a failed render that left an output
    // or a temporary file would show as an extra name.
    EXPECT_EQ(test::listFolder(dir.path()), "422.om folder.om in422.y4m short.om string.om sub sub.y4m syntax.om");
}

// Properties that neither the script nor the stream header states are reported as unknown or
// unspecified, with progressive as the field order. Full comparison of the text also fixes the
// order of the lines.
TEST_F(CliTest, InfoDescribesTheClip)
{
    script("s.om", "TestPattern(320, 240, 50).om_invert()");
    CommandResult r = run("info s.om");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "width: 320\nheight: 240\nframes: 50\nframe rate: 25/1 (25.000 fps)\nformat: 8-bit 4:2:0 (YV12)\n"
                     "pixel aspect: unknown\nfield order: progressive\nchroma siting: unspecified\nrange: unknown\n");

    script("pipe.om", "Y4MSource(\"-\")");
    // Two frames are supplied, yet the expected report calls the count unknown: the length of a
    // pipe is not known until it has been read to the end. The rate 30000/1001 is 29.97003, shown
    // with three decimals.
    r = run("info pipe.om", test::makeY4M("W64 H48 F30000:1001", 64, 48, 2, sampleOf));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "width: 64\nheight: 48\nframes: unknown (read from a pipe until it ends)\n"
                     "frame rate: 30000/1001 (29.970 fps)\nformat: 8-bit 4:2:0 (YV12)\n"
                     "pixel aspect: unknown\nfield order: progressive\nchroma siting: unspecified\nrange: unknown\n");
}

TEST_F(CliTest, FunctionsListsBuiltinsAndFiltersWithTheirParameterStrings)
{
    const CommandResult r = run("functions");
    EXPECT_EQ(r.status, 0);
    // Names are padded to 17 columns before the parameter string, and the newline at the end of
    // each expected piece makes sure nothing follows it. In the strings a bracketed name precedes
    // its type: c for a clip, i an integer, b a boolean, s a string, while "c+" takes one or more
    // clips.
    for (const char* line : {"Y4MSource        [path]s\n", "StackHorizontal  c+\n", "Trim             c[first]i[last]i\n",
                             "om_invert        c[Y]i[U]i[V]i[offX]i[offY]i[w]i[h]i[mmx]b[isse]b[sse2]b[sse3]b[d3now]b[d3now2]b[clipscale]b\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

// A filter the plugin registers without a page in the help would be documented nowhere
// the command can point to.
TEST_F(CliTest, EveryPluginFunctionHasAHelpPageThatExists)
{
    const CommandResult list = run("functions");
    ASSERT_EQ(list.status, 0) << list.err;
    // The environment variable allows the tests to run against a source tree in another place than
    // the one compiled in.
    const char* d = std::getenv("OMBREL_SOURCE_DIR");
    const std::string sources = d ? d : OMBREL_SOURCE_DIR_FALLBACK;
    const std::string prefix = "What they mean and their defaults: ";
    int filters = 0;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
        // Relies on the listing putting the name first, followed by a space.
        const std::string name = line.substr(0, line.find(' '));
        // Built-in functions are passed over, as the page is required of the plugin's filters,
        // which share this prefix.
        if (name.rfind("om_", 0) != 0) continue;
        ++filters;
        const CommandResult help = run("functions " + name);
        const std::size_t at = help.out.find(prefix);
        // Ends the test at the first filter without a page, because the position found is needed
        // to cut out the path below.
        ASSERT_NE(at, std::string::npos) << name << " has no help page:\n" << help.out;
        std::string page = help.out.substr(at + prefix.size());
        page = page.substr(0, page.find('\n'));
        // A relative page is taken from the source folder. An empty one would become the folder
        // itself, which is not a regular file, so it fails the check as well.
        if (page[0] != '/') page = sources + "/" + page;
        EXPECT_TRUE(std::filesystem::is_regular_file(page)) << name << ": " << page;
    }
    // Without this, an empty list or a changed prefix would let the loop check nothing and the
    // test would pass.
    EXPECT_GT(filters, 0) << list.out;
}

TEST_F(CliTest, ThePluginIsLookedForInThePathListFirst)
{
    // An empty file named like the plugin in the second folder of the list: the first
    // entry, which does not exist, and the empty one are passed over, and loading stops
    // at that file instead of the working plugin beside the program.
    std::filesystem::create_directory(dir.file("plugins"));
    // The empty file makes the choice visible: it cannot be loaded as a library, so the failure
    // and the path in its message show which candidate was taken. A silent fallback to the working
    // plugin would give status 0.
    test::writeFile(dir.file("plugins/om_ombrel.so"), "");
    // The assignment stands directly in front of the program, so it applies to that one command.
    // Each use below adds the value and a space.
    const std::string here = "cd " + quoted(dir.path()) + " && OMBREL_PLUGIN_PATH=";
    const CommandResult r = test::runShell(here + "missing::plugins " + ombrel + " functions");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/plugins/om_ombrel.so: file too short"), std::string::npos) << r.err;
    // A file named directly is taken as it is.
    const CommandResult direct =
        test::runShell(here + quoted(test::buildDirectory() + "/om_ombrel.so") + " " + ombrel + " functions om_invert");
    // Asking for om_invert, a function from the plugin, makes success depend on the library having
    // been loaded.
    EXPECT_EQ(direct.status, 0) << direct.err;
}

// One render on a single thread is the reference, and the other ways to the same frames must match
// it byte for byte: more threads, standard output, and a range. Differences in frame order between
// threads would show up here.
TEST_F(CliTest, RendersToFilesAndStandardOutputAlike)
{
    script("s.om", "a = TestPattern(64, 48, 12)\nStackVertical(a, a.om_invert(U=3, V=3))");
    ASSERT_EQ(run("render s.om -o all.y4m --threads 1").status, 0);
    const std::string all = file("all.y4m");
    const std::string header = "YUV4MPEG2 W64 H96 F25:1 Ip C420jpeg\n";
    // Six bytes for "FRAME\n" and the samples of a 64x96 picture, twice the source's height
    // because two clips are stacked: 6 + 9216 = 9222.
    const std::size_t frameBytes = 6 + 64 * 96 * 3 / 2;
    ASSERT_EQ(all.size(), header.size() + 12 * frameBytes);
    EXPECT_EQ(all.substr(0, header.size()), header);

    EXPECT_EQ(run("render s.om -o many.y4m --threads 5").status, 0);
    EXPECT_EQ(file("many.y4m"), all);
    const CommandResult out = run("render s.om -o - --threads 3");
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, all);
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(run("render s.om -o part.y4m --frames 4-6").status, 0);
    // Frames 4, 5 and 6, both ends included, so the slice starts after four frames and is three
    // long. The header is written again in front of them, the same as for the whole clip.
    EXPECT_EQ(file("part.y4m"), header + all.substr(header.size() + 4 * frameBytes, 3 * frameBytes));
    EXPECT_EQ(test::listFolder(dir.path()), "all.y4m many.y4m part.y4m s.om");
}

// The input's header already has the form the program writes, with Ip and C420jpeg given. That is
// what makes a byte-for-byte comparison of input and output possible; a shorter header would come
// back with fields added.
TEST_F(CliTest, YuvFilesAndPipesPassThroughUnchanged)
{
    const std::string input = test::makeY4M("W64 H48 F24:1 Ip C420jpeg", 64, 48, 9, sampleOf);
    test::writeFile(dir.file("in.y4m"), input);
    script("file.om", "Y4MSource(\"in.y4m\")");
    script("pipe.om", "Y4MSource(\"-\")");
    EXPECT_EQ(run("render file.om -o -").out, input);
    // A pipe can be read only once and in order, so four threads have to share one sequential
    // reader and still deliver the frames in sequence.
    const CommandResult piped = run("render pipe.om -o - --threads 4", input);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, input);

    // Paths are relative to the script's folder; on a pipe, Trim's -1 is wherever it ends.
    std::filesystem::create_directory(dir.file("sub"));
    test::writeFile(dir.file("sub/in.y4m"), input);
    // Both ends count, so frames 3 to 5 are three frames.
    script("sub/file.om", "Y4MSource(\"in.y4m\").Trim(3, 5)");
    // A last frame of 0 asks for everything from the first one on. Of the nine frames in the pipe,
    // six remain, though their number is not known when the script is evaluated.
    script("trim.om", "Y4MSource(\"-\").Trim(3, 0)");
    // The header's length is taken from the input itself, up to and including its first newline. A
    // frame is 6 + 4608 = 4614 bytes.
    const std::size_t header = input.find('\n') + 1, frame = 6 + 64 * 48 * 3 / 2;
    EXPECT_EQ(run("render sub/file.om -o -").out, input.substr(0, header) + input.substr(header + 3 * frame, 3 * frame));
    EXPECT_EQ(run("render trim.om -o -", input).out, input.substr(0, header) + input.substr(header + 3 * frame));
}

// Rows follow each other without padding, with one byte per pixel for grey and three for RGB. The
// size stays 0x0 when a file could not be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// Uses libpng's simplified interface, which needs a fixed order: set the version, begin the read,
// choose the format, then finish into a buffer of matching size. Whatever the file's own format,
// the samples arrive as eight-bit grey or RGB.
Picture readPng(const std::string& path, bool grey)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    // A file that is missing or is not a PNG gives an empty picture, so the caller's comparison of
    // sizes or pixels fails and names the problem.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    // PNG_IMAGE_SIZE works from the chosen format, so this has to come after the format is set.
    p.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, as Picture promises.
    png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr);
    return p;
}

// The expected pixels come from evaluating the same script inside the test, so the program's PNG
// files are compared with the frame itself and not with stored pictures.
TEST_F(CliTest, PngShowsTheChosenFrameOrPlane)
{
    script("s.om", "TestPattern(96, 64, 10).om_binarize(100, U=3)");
    ASSERT_EQ(run("render s.om -o rgb.png --frame 7").status, 0);
    ASSERT_EQ(run("render s.om -o u.png --frame 7 --plane U").status, 0);

    // Declared before the clip and the frame so that it is destroyed after them; both come from
    // its environment.
    server::Session session;
    session.loadPlugin(test::buildDirectory() + "/om_ombrel.so");
    const PClip clip = session.evaluate(server::readScript(dir.file("s.om"))).AsClip();
    const PVideoFrame f = clip->GetFrame(7, &session.env());
    const Picture rgb = readPng(dir.file("rgb.png"), false);
    EXPECT_EQ(rgb.width, 96);
    EXPECT_EQ(rgb.pixels, server::frameToRgb(*f));
    const Picture u = readPng(dir.file("u.png"), true);
    EXPECT_EQ(u.width, 48);
    EXPECT_EQ(u.height, 32);
    // Chroma is half the size each way, 48x32 for a 96x64 clip. The PNG rows are packed, while
    // rows in the frame lie GetPitch bytes apart, so the two are compared sample by sample and not
    // as one block.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_EQ(u.pixels[static_cast<std::size_t>(y * 48 + x)],
                      f->GetReadPtr(PLANAR_U)[y * f->GetPitch(PLANAR_U) + x]);
}

// The script ends with src, so mask can only be reached by name. The slider's own value is 100,
// and the picture must match a clip binarized at 90, which shows that -a takes effect for a
// variable that is not the result.
TEST_F(CliTest, ClipRendersAVariableOfTheScript)
{
    script("s.om", "src = TestPattern(96, 64, 10)\nth = Slider(\"th\", 100, 0, 255)\nmask = src.om_binarize(th)\nsrc");
    ASSERT_EQ(run("render s.om -o mask.png --frame 3 --clip mask -a th=90").status, 0);
    ASSERT_EQ(run("render s.om -o src.png --frame 3").status, 0);
    ASSERT_EQ(run("render s.om -o also.png --frame 3 --clip src").status, 0);
    // Naming the variable that is also the result must change nothing. Both renders were checked
    // for success above, so this does not compare two missing files.
    EXPECT_EQ(file("also.png"), file("src.png"));

    server::Session session;
    session.loadPlugin(test::buildDirectory() + "/om_ombrel.so");
    const PClip mask = session.evaluate(server::parseScript("TestPattern(96, 64, 10).om_binarize(90)", "m.om")).AsClip();
    EXPECT_EQ(readPng(dir.file("mask.png"), false).pixels, server::frameToRgb(*mask->GetFrame(3, &session.env())));

    // The name exists but holds a number, which gets another message than an unknown name does.
    // The list of clips includes last, set by the bare src on the final line, and leaves out th.
    const CommandResult r = run("render s.om -o x.png --clip th");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ombrel: --clip th: s.om gives that name an integer (its clips: last, mask, src)\n");
    EXPECT_EQ(run("render s.om -o x.png --clip nope").err,
              "ombrel: --clip nope: s.om has no variable of that name (its clips: last, mask, src)\n");
}

TEST_F(CliTest, AFailedRenderLeavesNoFileAndKeepsAnOldOne)
{
    script("s.om", "Y4MSource(\"-\").om_invert()");
    std::string cut = test::makeY4M("W64 H48", 64, 48, 6, sampleOf);
    // Six frames are numbered 0 to 5, so taking away 100 bytes leaves 4508 of the last one's 4608.
    // The fault appears only after five good frames, when output is well under way.
    cut.resize(cut.size() - 100);
    test::writeFile(dir.file("old.y4m"), "old contents");
    // One thread and several, with a new name and an existing one: the same line is expected in
    // all four combinations, so the message must not depend on which thread met the end of the
    // input.
    for (const char* threads : {"1", "3"}) {
        for (const char* out : {"new.y4m", "old.y4m"}) {
            const CommandResult r = run(std::string("render s.om -o ") + out + " --threads " + threads, cut);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "ombrel: s.om:1:1: Y4MSource: standard input: the stream is truncated: frame 5 has 4508 "
                             "of its 4608 bytes\n");
        }
    }
    EXPECT_EQ(test::listFolder(dir.path()), "old.y4m s.om");
    EXPECT_EQ(file("old.y4m"), "old contents");
}

TEST_F(CliTest, AnInterruptedRenderLeavesNoFile)
{
    script("s.om", "Y4MSource(\"-\")");
    // Standard input gives one frame and stays open; the render is terminated while it
    // waits for more, with its output file open. (SIGINT would not do: a background
    // job starts with it ignored, and ombrel leaves it so.)
    test::writeFile(dir.file("one.y4m"), test::makeY4M("W64 H48", 64, 48, 1, sampleOf));
    // Opening descriptor 3 for writing keeps the pipe from ending after its one frame. The folder
    // is listed just before the signal is sent, which puts the name of the temporary file into the
    // output as proof that there was something to remove.
    const CommandResult r = test::runShell(
        "cd " + quoted(dir.path()) + " || exit; mkfifo in; " + ombrel +
        " render s.om -o out.y4m < in & pid=$!; exec 3>in; cat one.y4m >&3; "
        // A loaded machine (or a sanitizer build) may take a while to get to the file:
        // the wait is for the file itself, for a minute at most.
        "n=0; until ls -a | grep -q '^\\.out\\.y4m\\.'; do n=$((n + 1)); [ $n -le 6000 ] || break; sleep 0.01; "
        "done; ls -a; kill -TERM $pid; wait $pid; echo status $?; exec 3>&-");
    EXPECT_NE(r.out.find(".out.y4m."), std::string::npos) << "the render had not started: " << r.out;
    // 143 is 128 + 15, the shell's status for a process ended by SIGTERM, so the clean-up must not
    // replace it with an ordinary exit code.
    EXPECT_NE(r.out.find("status 143"), std::string::npos) << r.out;
    // The pipe itself and the two files made by the test remain; neither the output nor its
    // temporary file may.
    EXPECT_EQ(test::listFolder(dir.path()), "in one.y4m s.om");
}

TEST_F(CliTest, WriteFailuresOnStandardOutputAreReported)
{
    // Long enough, at over 4.6 million bytes, that the output cannot fit in a pipe's buffer, so
    // the render is still writing when head has taken its ten bytes and left.
    script("s.om", "TestPattern(64, 48, 1000)");
    CommandResult r = run("render s.om -o - > /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ombrel: cannot write to standard output: No space left on device\n");
    // bash is called by name for PIPESTATUS, which a plain sh need not have. It gives the render's
    // own status instead of head's. The expected 1 and the message mean that the closed pipe is
    // met as a write error; a death by SIGPIPE would give 141 and no message.
    r = test::runShell("cd " + quoted(dir.path()) + " && bash -c '" + test::buildDirectory() +
                       "/ombrel render s.om -o - | head -c 10 > /dev/null; echo ${PIPESTATUS[0]}'");
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.err, "ombrel: cannot write to standard output: Broken pipe\n");
}

// "<prefix><seconds> s, <fps> fps, <copies> frame copies per frame\n"; a short run
// may take "0.000 s".
bool reportsSpeed(const std::string& out, const std::string& prefix)
{
    if (out.rfind(prefix, 0) != 0) return false;
    double seconds = 0, fps = 0, copies = -1;
    // Filled by %n with the number of characters read. That does not count towards sscanf's
    // result, so a full match returns 3. Comparing it with the length of the text catches anything
    // that follows the expected line.
    int end = 0;
    const std::string rest = out.substr(prefix.size());
    // The copies start at -1 and are required to be at least 0, while seconds may be 0 because a
    // short run can round down to that.
    return std::sscanf(rest.c_str(), "%lf s, %lf fps, %lf frame copies per frame\n%n", &seconds, &fps, &copies, &end) == 3 &&
           end == static_cast<int>(rest.size()) && seconds >= 0 && fps > 0 && copies >= 0;
}

TEST_F(CliTest, BenchAndProgressReportFramesPerSecond)
{
    script("s.om", "TestPattern(64, 48, 30).om_invert()");
    // Frames 5 to 24 are 20 frames with both ends counted, and the report must give that number
    // and not the clip's 30.
    CommandResult r = run("bench s.om --frames 5-24 --threads 2");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(reportsSpeed(r.out, "20 frames, 64x48, 2 threads: ")) << r.out;
    r = run("bench s.om --threads 1");
    EXPECT_TRUE(reportsSpeed(r.out, "30 frames, 64x48, 1 thread: ")) << r.out;
    r = run("render s.om -o out.y4m --progress");
    EXPECT_EQ(r.status, 0);
    // Searched from the end, since progress may be written many times over. Finding this text also
    // ensures that standard error is longer than the five characters cut from its end below.
    const std::size_t last = r.err.rfind("frame 30/30, ");
    ASSERT_NE(last, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 5), " fps\n") << r.err;
}

bool haveFfmpeg()
{
    return test::runShell("command -v ffmpeg").status == 0;
}

TEST_F(CliTest, WorksBetweenTwoFfmpegProcesses)
{
    // Skipped rather than failed, so the rest of the tests stay useful on a machine without
    // ffmpeg.
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    script("s.om", "Y4MSource(\"-\").om_invert(U=3, V=3)");
    const std::string ffmpeg = "ffmpeg -hide_banner -loglevel error ";
    // The test picture is first stored as raw samples, so that there is an exact copy of the input
    // to compare with. Feeding the generator straight into the pipeline would leave nothing to
    // check against.
    CommandResult r = test::runShell("cd " + quoted(dir.path()) + " && " + ffmpeg +
                                     "-f lavfi -i testsrc=size=128x96:rate=25 -frames:v 8 -pix_fmt yuv420p -f rawvideo in.yuv");
    ASSERT_EQ(r.status, 0) << r.err;
    // Raw samples are wrapped into a stream, inverted by ombrel and unwrapped again. The pixel
    // format is yuv420p at each step, so ffmpeg has no conversion to do that could alter a value.
    r = test::runShell("cd " + quoted(dir.path()) + " && " + ffmpeg +
                       "-f rawvideo -pix_fmt yuv420p -s 128x96 -r 25 -i in.yuv -f yuv4mpegpipe - | " + ombrel +
                       " render s.om -o - | " + ffmpeg + "-f yuv4mpegpipe -i - -f rawvideo -pix_fmt yuv420p -");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string in = test::readFile(dir.file("in.yuv"));
    // Eight frames of 128x96 are 147456 bytes. The size is checked before the loop, which uses one
    // index for both strings.
    ASSERT_EQ(in.size(), 8u * 128 * 96 * 3 / 2);
    ASSERT_EQ(r.out.size(), in.size());
    // With U=3 and V=3 in the script the chroma planes are inverted as well as luma, so the same
    // rule, 255 minus the input, holds for each byte whatever its plane.
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(r.out[i]), 255 - static_cast<std::uint8_t>(in[i])) << i;

    // Video of a colour space ombrel does not read is refused with the way to convert it.
    r = test::runShell("cd " + quoted(dir.path()) + " && " + ffmpeg +
                       "-f lavfi -i testsrc=size=64x48 -frames:v 2 -strict -1 -pix_fmt yuva444p -f yuv4mpegpipe - | " +
                       ombrel + " render s.om -o -");
    // ombrel is the last command of this pipeline, so the status is its own and not that of
    // ffmpeg, whose writing may fail once its reader is gone.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("C444alpha, which ombrel does not read; it reads C420jpeg"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("convert it with ffmpeg -i INPUT -pix_fmt yuv420p"),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace om
