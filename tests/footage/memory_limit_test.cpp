// --max-memory with video files and at deep formats: the readers' decoders and the
// pictures they keep count, and so does each clip's frame at its own format, so the
// measured peak of the process stays within the limit, or the render is refused
// before it starts.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/frameserver_files.h"
#include "tests/support/sanitizers.h"

extern char** environ;

namespace om {
namespace {

struct Measured {
    int status = -1;
    long peakKilobytes = 0; // the child's resident high-water mark
    std::string err;
};

// Runs ombrel with its output and errors in files of the folder; the peak comes
// from the kernel's account of the child alone.
Measured runOmbrel(const test::ScratchDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> all{test::buildDirectory() + "/ombrel"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    Measured r;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return r;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakKilobytes = usage.ru_maxrss;
    r.err = test::readFile(dir.file("err.txt"));
    return r;
}

// Benches dir's s.om on 8 threads under each limit (megabytes): a limit is either
// refused as too small for one thread, or the render's peak stays within it. Returns
// how many rendered.
int rendersWithinLimits(const test::ScratchDir& dir, std::initializer_list<int> limits)
{
    int rendered = 0;
    for (const int megabytes : limits) {
        SCOPED_TRACE(megabytes);
        const std::string limit = std::to_string(megabytes) + "M";
        const Measured r = runOmbrel(dir, {"bench", dir.file("s.om"), "--threads", "8", "--max-memory", limit});
        if (r.status == 1) {
            EXPECT_NE(r.err.find("--max-memory " + limit + " is less than this render needs on one thread"),
                      std::string::npos)
                << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        if (r.status != 0) continue;
        ++rendered;
        EXPECT_LE(r.peakKilobytes, megabytes * 1024L) << r.err;
    }
    return rendered;
}

TEST(MemoryLimit, AVideoFilesReadersStayWithinTheLimit)
{
    if (test::addressSanitized) GTEST_SKIP() << "the sanitizer's own memory is not the program's";
    if (test::runShell("command -v ffmpeg").status != 0) GTEST_SKIP() << "ffmpeg is not installed";
    test::ScratchDir dir;
    // One long group of pictures: a reader left alone keeps all of it (160 pictures,
    // 55 MB here) and its decoder's threads hold more; the old estimate counted
    // neither and peaked at 116 MB under a 40 MB limit.
    const test::CommandResult made =
        test::runShell("cd '" + dir.path() +
                       "' && ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 150 "
                       "-c:v libx264 -preset veryfast -g 150 -pix_fmt yuv420p in.mp4");
    ASSERT_EQ(made.status, 0) << made.err;
    test::writeFile(dir.file("s.om"), "VideoSource(\"in.mp4\")\n");
    // The limits are not all refused: the larger ones render, within them.
    EXPECT_GE(rendersWithinLimits(dir, {40, 56, 72, 96}), 2);
}

TEST(MemoryLimit, DeepClipsInsideAnEightBitRenderStayWithinTheLimit)
{
    if (test::addressSanitized) GTEST_SKIP() << "the sanitizer's own memory is not the program's";
    test::ScratchDir dir;
    // The output is 8-bit 4:2:0, the graph between 16-bit 4:4:4 with frames six times
    // the size: counted at the output's size, 8 threads fit under every limit here
    // and the render peaks well above them.
    test::writeFile(dir.file("s.om"),
                    "TestPattern(width=640, height=480, length=24)\n"
                    "ConvertToYUV444().ConvertBits(16)\n"
                    "m = om_motion(U=3, V=3)\n"
                    "e = om_edge(mode=\"sobel\", U=3, V=3).om_expand(U=3, V=3)\n"
                    "h = om_hysteresis(e.om_binarize(threshold=200, U=3, V=3), e.om_binarize(threshold=60, U=3, V=3), "
                    "U=3, V=3)\n"
                    "om_merge(om_lut(expr=\"x 2 /\", U=3, V=3), om_convolution(U=3, V=3), "
                    "om_logic(h, m, mode=\"max\", U=3, V=3), U=3, V=3)\n"
                    "ConvertBits(8).ConvertToYUV420()\n");
    EXPECT_GE(rendersWithinLimits(dir, {60, 100, 140, 200}), 2);
}

} // namespace
} // namespace om
