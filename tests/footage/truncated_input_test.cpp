// A stream that ends inside a frame: every complete frame before it is written,
// whatever the number of threads, then the error is reported; a file output is not
// left behind.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/frameserver_files.h"

namespace om {
namespace {

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

std::uint8_t ramp(int n, int p, int x, int y)
{
    return static_cast<std::uint8_t>(n * 5 + p * 60 + x * 3 + y);
}

TEST(TruncatedInputTest, TheCompleteFramesAreWrittenThenTheErrorIsReported)
{
    test::ScratchDir dir;
    // om_motion reads the previous frame too, so the threads reach back into the pipe's window.
    test::writeFile(dir.file("s.om"), "Y4MSource(\"-\").om_motion(thT=0)\n");
    const int frames = 40;
    const std::string stream = test::makeY4M("W64 H48 F25:1", 64, 48, frames, ramp);
    const std::size_t header = stream.find('\n') + 1, frame = 6 + 64 * 48 * 3 / 2;
    const std::string ombrel = quoted(test::buildDirectory() + "/ombrel");
    const std::string full = test::runShell("cd " + quoted(dir.path()) + " && " + ombrel + " render s.om -o - --threads 1",
                                            stream).out;
    const std::size_t outHeader = full.find('\n') + 1;
    ASSERT_EQ(full.size(), outHeader + frames * frame);

    struct Cut {
        const char* where;
        std::size_t bytes;
        int complete;
    };
    const Cut cuts[] = {
        {"inside the samples of frame 0", header + 6 + 100, 0},
        {"inside the FRAME line of frame 9", header + 9 * frame + 3, 9},
        {"after the FRAME line of frame 17", header + 17 * frame + 6, 17},
        {"one byte short of frame 39's end", header + 40 * frame - 1, 39},
    };
    for (const Cut& c : cuts)
        for (const char* threads : {"1", "15"}) {
            SCOPED_TRACE(std::string(c.where) + ", " + threads + " threads");
            // Several runs with many threads: the count must not depend on timing.
            for (int run = 0; run < (threads[0] == '1' && threads[1] == 0 ? 1 : 3); ++run) {
                const test::CommandResult r = test::runShell(
                    "cd " + quoted(dir.path()) + " && " + ombrel + " render s.om -o - --threads " + threads,
                    stream.substr(0, c.bytes));
                EXPECT_EQ(r.status, 1);
                ASSERT_EQ(r.out.size(), outHeader + static_cast<std::size_t>(c.complete) * frame);
                EXPECT_TRUE(r.out == full.substr(0, r.out.size()));
                EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            }
            const test::CommandResult f = test::runShell(
                "cd " + quoted(dir.path()) + " && " + ombrel + " render s.om -o out.y4m --threads " + threads,
                stream.substr(0, c.bytes));
            EXPECT_EQ(f.status, 1);
            EXPECT_EQ(test::listFolder(dir.path()), "s.om");
        }
}

} // namespace
} // namespace om
