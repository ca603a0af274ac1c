// Several readers of one file: files of key frames and short groups are decoded by
// several readers at once, others by one; every frame is ffmpeg's whichever reader
// decodes it, however the threads' requests interleave.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "frameserver/sources/video_readers.h"
#include "tests/support/frameserver_files.h"

namespace om {
namespace {

struct Kind {
    const char* file;
    const char* encoding;
    bool parallel; // at 8 threads
};

constexpr int width = 96, height = 64, frames = 48;

const Kind kinds[] = {
    {"ffv1_keys.mkv", "-c:v ffv1 -g 1 -pix_fmt yuv420p10le", true},
    {"ffv1_groups.mkv", "-c:v ffv1 -pix_fmt yuv420p", true}, // groups of 12
    {"h264_keys.mp4", "-c:v libx264 -g 1 -pix_fmt yuv420p", true},
    {"h264_pairs.mkv", "-c:v libx264 -bf 0 -g 2 -pix_fmt yuv420p", true},
    {"h264_long.mp4", "-c:v libx264 -bf 2 -g 48 -pix_fmt yuv420p", false},
};

// At 8 render threads: what the command gives the readers.
const server::ReaderLimits eightThreads{8, 36, std::int64_t{256} << 20, 0};

TEST(VideoReaders, EightThreadsGetFfmpegsFramesFromParallelReadersAndFromOne)
{
    if (test::runShell("command -v ffmpeg").status != 0) GTEST_SKIP() << "ffmpeg is not installed";
    test::ScratchDir dir;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.file);
        const test::CommandResult made = test::runShell(
            "cd '" + dir.path() + "' && ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 48 " +
            k.encoding + " " + k.file + " && ffmpeg -v error -y -i " + k.file +
            " -sws_flags bicubic -pix_fmt yuv420p -f rawvideo ref.yuv");
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string reference = test::readFile(dir.file("ref.yuv"));
        const std::size_t frameBytes = width * height * 3 / 2;
        ASSERT_EQ(reference.size(), frameBytes * frames);

        server::VideoFileOptions options;
        options.quiet = true;
        const auto readers = server::VideoReaders::open(dir.file(k.file), k.file, options);
        EXPECT_EQ(readers->parallelAt(eightThreads), k.parallel);
        readers->setLimits(eightThreads);
        const auto same = [&](const server::Picture& p, int n) {
            const char* expected = reference.data() + frameBytes * static_cast<std::size_t>(n);
            for (int plane = 0; plane < 3; ++plane) {
                const int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
                for (int y = 0; y < h; ++y, expected += w)
                    if (std::memcmp(p.planes[plane] + static_cast<std::ptrdiff_t>(y) * p.pitches[plane], expected,
                                    static_cast<std::size_t>(w)) != 0)
                        return false;
            }
            return true;
        };
        // In order, as the renderer asks (each thread a run of two, eight runs apart),
        // then each thread shuffled on its own.
        std::vector<int> wrong(8, -1);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                std::vector<int> order;
                for (int n = 2 * t; n < frames; n += 16) order.insert(order.end(), {n, n + 1});
                std::vector<int> shuffled(frames);
                for (int n = 0; n < frames; ++n) shuffled[static_cast<std::size_t>(n)] = n;
                std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(static_cast<unsigned>(t)));
                order.insert(order.end(), shuffled.begin(), shuffled.end());
                for (int n : order)
                    if (!same(*readers->frame(n), n) && wrong[static_cast<std::size_t>(t)] < 0)
                        wrong[static_cast<std::size_t>(t)] = n;
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(wrong, std::vector<int>(8, -1)) << "the first wrong frame of each thread";
        if (k.parallel) EXPECT_GT(readers->readersOpen(), 1);
        else EXPECT_EQ(readers->readersOpen(), 1);

        // Back to one thread: one reader again, still right.
        readers->setLimits(server::ReaderLimits{1, 8, std::int64_t{256} << 20, 0});
        EXPECT_LE(readers->readersOpen(), 1);
        EXPECT_TRUE(same(*readers->frame(frames - 1), frames - 1));
        EXPECT_TRUE(same(*readers->frame(3), 3));
    }
}

} // namespace
} // namespace om
