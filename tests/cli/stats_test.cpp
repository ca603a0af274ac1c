// ombrel stats: its figures against numpy's on small clips, the CSV and text
// outputs, and the plot.

#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tests/support/frameserver_files.h"

namespace om {
namespace {

using test::CommandResult;

// Single quotes keep the shell from splitting or expanding a path with spaces or a $ in it. The
// text itself must hold no single quote, since that would end the quoting early.
std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

// The environment variable wins over the path compiled in, so the binary can also run against a
// source tree elsewhere.
std::string sourceDirectory()
{
    const char* d = std::getenv("OMBREL_SOURCE_DIR");
    return d ? d : std::string(OMBREL_SOURCE_DIR_FALLBACK);
}

// Splits at each comma, with no support for quoted fields. Empty fields are kept, so "8,,3" gives
// three fields and a column keeps its index even when a value before it is missing.
std::vector<std::vector<std::string>> parseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
            fields.push_back(line.substr(start, comma - start));
        // What follows the last comma is a field even when empty: "1," gives "1" and "".
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

// Each test gets its own fixture and so its own scratch folder. Commands run inside it, which is
// why scripts and options can name files without a path.
struct StatsTest : ::testing::Test {
    test::ScratchDir dir;

    CommandResult run(const std::string& command)
    {
        return test::runShell("cd " + quoted(dir.path()) + " && " + command);
    }
    // Only the program's path is quoted. The arguments go to the shell as written, so that
    // "--frames 2-4" arrives as two words.
    CommandResult ombrel(const std::string& args)
    {
        return run(quoted(test::buildDirectory() + "/ombrel") + " " + args);
    }
    // Each call replaces s.om, so a test can go through several scripts under one name.
    void script(const std::string& text)
    {
        test::writeFile(dir.file("s.om"), text + "\n");
    }
};

// Noise whose values cover 0..255 unevenly, so that every percentile differs.
std::uint8_t noise(int n, int p, int x, int y)
{
    // The sum is made unsigned before the multiplication, which then wraps modulo 2^32 instead of
    // overflowing a signed type.
    std::uint32_t h = static_cast<std::uint32_t>(n * 7919 + p * 104729 + x * 31 + y * 1009) * 2654435761u;
    h ^= h >> 15;
    // The product of two bytes over 255 stays within a byte (255 * 255 / 255 = 255) but leans
    // towards dark values: 128 and 128 give 64.
    return static_cast<std::uint8_t>((h & 0xFF) * (h >> 8 & 0xFF) / 255);
}

// Every column against numpy's, at every depth and on single planes of each layout:
// the levels in the clip's own scale and in percent of its full mask.
TEST_F(StatsTest, FiguresMatchNumpy)
{
    test::writeFile(dir.file("noise.y4m"), test::makeY4M("W64 H48 F25:1 C420jpeg", 64, 48, 6, noise));
    // Half 0, half 255, a column between: the percentile ranks fall exactly on the boundary.
    test::writeFile(dir.file("halves.y4m"), test::makeY4M("W64 H48 F25:1 C420jpeg", 64, 48, 3, [](int n, int, int x, int) {
                        // Columns 0 to 31 are 0, exactly half of the samples. The single 128 sits
                        // in column 32 + n, so it moves right by one each frame and consecutive
                        // frames differ.
                        return static_cast<std::uint8_t>(x < 32 ? 0 : x == 32 + n ? 128 : 255);
                    }));
    // Deeper clips: noise spread over each depth's whole scale, both ends included.
    const bool deep = run("command -v ffmpeg").status == 0;
    // Without ffmpeg only the cases above 8 bits drop out; the others still run.
    if (deep) {
        // The single quotes close around $f so that the shell fills in the format. "exit 1" ends
        // the loop at the first failed encode; otherwise the status would be that of the last
        // format alone.
        const CommandResult made = run(
            "for f in gray16le yuv444p10le yuv422p12le; do ffmpeg -v error -y -f lavfi -i "
            "'nullsrc=size=64x48:rate=25,format='$f',geq=lum=mod(X*7919+Y*104729+N*31\\,70000):"
            "cb=mod(X*31+Y*17+N\\,5000):cr=mod(X*X+Y*3\\,4096)' -frames:v 4 -c:v ffv1 $f.mkv || exit 1; done");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // The options drive ombrel, while layout, bits, plane, first and last tell the reference the
    // same thing. The two must agree: "--plane V --frames 2-4" goes with "V", 2, 4.
    struct Case {
        const char* script;
        const char* options;
        const char* layout;
        int bits;
        const char* plane;
        int first, last;
    };
    // Cases above 8 bits stay at the end. When they are skipped, result i must still belong to
    // cases[i], which the trace below relies on.
    const Case cases[] = {
        {"Y4MSource(\"noise.y4m\")", "", "420", 8, "Y", 0, 5},
        {"Y4MSource(\"noise.y4m\")", "--plane V --frames 2-4", "420", 8, "V", 2, 4},
        {"Y4MSource(\"noise.y4m\").om_binarize(threshold=100)", "--frames 1-5", "420", 8, "Y", 1, 5},
        {"Y4MSource(\"noise.y4m\").om_edge(\"sobel\", 20, 60)", "", "420", 8, "Y", 0, 5},
        {"Y4MSource(\"noise.y4m\").om_motion(thY1=30, thY2=90)", "", "420", 8, "Y", 0, 5},
        {"Y4MSource(\"halves.y4m\")", "--plane Y", "420", 8, "Y", 0, 2},
        {"VideoSource(\"gray16le.mkv\")", "", "mono", 16, "Y", 0, 3},
        {"VideoSource(\"yuv444p10le.mkv\")", "--plane U --frames 1-3", "444", 10, "U", 1, 3},
        {"VideoSource(\"yuv422p12le.mkv\")", "--plane V", "422", 12, "V", 0, 3},
        {"VideoSource(\"yuv422p12le.mkv\").om_binarize(threshold=100)", "", "422", 12, "Y", 0, 3},
    };
    // Ours for every case, then numpy's for all of them in one run.
    std::vector<std::string> ours;
    std::string reference = "/usr/bin/python3 " + quoted(sourceDirectory() + "/tests/cli/stats_reference.py");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.options);
        // A skipped case adds neither an output of ours nor arguments for the reference, so both
        // lists stay in step.
        if (c.bits > 8 && !deep) continue;
        script(c.script);
        // Through the C interface, whose filters take every depth.
        const std::string out = "out" + std::to_string(ours.size()) + ".yuv";
        ASSERT_EQ(ombrel("render s.om -o " + out + " --plugin-interface c").status, 0);
        const CommandResult r = ombrel(std::string("stats s.om --csv - --plugin-interface c ") + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        ours.push_back(r.out);
        // Eight arguments per case. The rendered file holds the whole clip, so the reference gets
        // the frame range to pick out itself.
        reference += " " + out + " 64 48 " + c.layout + " " + std::to_string(c.bits) + " " + c.plane + " " +
                     std::to_string(c.first) + " " + std::to_string(c.last);
    }
    const CommandResult numpy = run(reference);
    ASSERT_EQ(numpy.status, 0) << "the reference needs numpy for /usr/bin/python3 (tools/install-deps.sh installs it): "
                               << numpy.err;
    std::vector<std::string> theirs;
    // A blank line ends each of the reference's tables. The substring keeps the newline of the
    // last row and the next search starts after the blank line.
    for (std::size_t at = 0, end; (end = numpy.out.find("\n\n", at)) != std::string::npos; at = end + 2)
        theirs.push_back(numpy.out.substr(at, end + 1 - at));
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].script) + " " + cases[i].options);
        const auto a = parseCsv(ours[i]), b = parseCsv(theirs[i]);
        ASSERT_EQ(a.size(), b.size());
        // The headers must match as text, because the values below are matched by column position
        // alone.
        ASSERT_EQ(a[0], b[0]);
        for (std::size_t row = 1; row < a.size(); ++row) {
            ASSERT_EQ(a[row].size(), b[row].size()) << row;
            for (std::size_t col = 0; col < a[row].size(); ++col) {
                // An empty field means there is no figure, and ours must be empty too. It has to
                // be handled before std::stod, which throws on an empty string.
                if (b[row][col].empty()) {
                    EXPECT_EQ(a[row][col], "") << a[0][col] << " of row " << row;
                    continue;
                }
                EXPECT_NEAR(std::stod(a[row][col]), std::stod(b[row][col]), 2e-6) << a[0][col] << " of row " << row;
            }
        }
        // Not a clip of one value.
        EXPECT_NE(a[1][4], a[1][5]) << "mean and min";
    }
}

TEST_F(StatsTest, TableAndCsvFileHaveALinePerFrame)
{
    script("TestPattern(64, 48, 20)");
    const CommandResult r = ombrel("stats s.om --frames 8-12 --csv stats.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto csv = parseCsv(test::readFile(dir.file("stats.csv")));
    // A header and the five frames 8 to 12; row 1 is frame 8, hence the 7 + row below.
    ASSERT_EQ(csv.size(), 6u);
    EXPECT_EQ(csv[0].size(), 22u);
    for (std::size_t row = 1; row < csv.size(); ++row) {
        EXPECT_EQ(csv[row].size(), 22u);
        EXPECT_EQ(csv[row][0], std::to_string(7 + row));
        // Frame 8 differs from frame 7, which lies before the range.
        EXPECT_FALSE(csv[row][12].empty()) << row;
    }
    // The table on standard output: a header and one line per frame, same frames.
    std::istringstream lines(r.out);
    std::vector<std::string> table;
    for (std::string line; std::getline(lines, line);) table.push_back(line);
    ASSERT_EQ(table.size(), 6u) << r.out;
    EXPECT_EQ(table[0].rfind("frame", 0), 0u);
    for (std::size_t row = 1; row < table.size(); ++row)
        EXPECT_EQ(std::stoi(table[row]), 7 + static_cast<int>(row)) << table[row];
    // The scene change of the test pattern (frame 10) stands out in the difference.
    const double atChange = std::stod(csv[3][12]), before = std::stod(csv[2][12]);
    EXPECT_GT(atChange, 10 * before);
}

TEST_F(StatsTest, PlotIsAPictureOfTheRequestedSize)
{
    script("TestPattern(64, 48, 12).om_edge(\"sobel\", 8, 8)");
    // The empty option checks the default size, 960x540.
    for (const auto& [size, width, height] : {std::tuple{"", 960, 540}, {"--plot-size 400x300", 400, 300}}) {
        const CommandResult r = ombrel(std::string("stats s.om --plot plot.png --plot-frame 6 ") + size);
        ASSERT_EQ(r.status, 0) << r.err;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file("plot.png").c_str())) << size;
        // Set between the two calls: the first fills in the format found in the file, and this one
        // asks for three bytes per pixel, which PNG_IMAGE_SIZE and the loop below count on.
        image.format = PNG_FORMAT_RGB;
        EXPECT_EQ(static_cast<int>(image.width), width);
        EXPECT_EQ(static_cast<int>(image.height), height);
        std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
        // Not a blank page: the series' colours are drawn.
        std::size_t coloured = 0;
        // A pixel counts when its three channels are not all equal, so white, black and grey parts
        // of the page add nothing.
        for (std::size_t i = 0; i < pixels.size(); i += 3)
            coloured += pixels[i] != pixels[i + 1] || pixels[i + 1] != pixels[i + 2];
        EXPECT_GT(coloured, 500u) << size;
    }
}

TEST_F(StatsTest, BadRequestsAreRefusedAndWriteNothing)
{
    script("TestPattern(64, 48, 12)");
    // Status 2 goes with options that are malformed or do not fit together, status 1 with
    // well-formed ones that ask for frames outside the clip or the measured range.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"stats s.om --plot p.jpg", 2, "--plot writes a PNG picture: name it *.png, got \"p.jpg\""},
        {"stats s.om --plot p.png --plot-size 100x100", 2, "--plot-size must be at least 320, got 100"},
        {"stats s.om --plot p.png --plot-size 640", 2, "--plot-size expects WIDTHxHEIGHT, such as 960x540, got \"640\""},
        {"stats s.om --plot-frame 3", 2, "--plot-frame goes with --plot FILE.png"},
        {"stats s.om --frames 2-4 --plot p.png --plot-frame 9", 1, "--plot-frame 9 is outside the frames measured (2 to 4)"},
        {"stats s.om --frames 5-20", 1, "--frames 5-20: frame 20 is past the end of the clip: its frames are 0 to 11"},
        {"stats s.om --plane W", 2, "--plane expects Y, U or V, got \"W\""},
    };
    for (const auto& [args, status, message] : cases) {
        const CommandResult r = ombrel(args);
        EXPECT_EQ(r.status, status) << args;
        EXPECT_EQ(r.err, std::string("ombrel: ") + message + "\n") << args;
        // The folder is shared by all the cases, so even a partly written picture would show up
        // here.
        EXPECT_EQ(test::listFolder(dir.path()), "s.om") << args;
    }
    // U is a valid plane letter, so this request gets past the check that refuses W and fails on
    // the clip instead, with status 1.
    script("BlankClip(64, 48, 3, pixel_type=\"Y8\")");
    const CommandResult grey = ombrel("stats s.om --plane U --csv out.csv");
    EXPECT_EQ(grey.status, 1);
    EXPECT_EQ(grey.err, "ombrel: --plane U: the clip is greyscale, with no chroma planes (--plane Y measures its only one)\n");
    EXPECT_EQ(test::listFolder(dir.path()), "s.om");
}

} // namespace
} // namespace om
