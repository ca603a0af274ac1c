// Video files read through VideoSource: files of several codecs, containers and
// formats made with ffmpeg, each read in order, backwards, with jumps and from
// several threads, and every frame compared with ffmpeg's own decode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "frameserver/sources/video_file.h"
#include "tests/support/frameserver_files.h"

namespace om {
namespace {

using test::CommandResult;

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

bool haveFfmpeg()
{
    return test::runShell("command -v ffmpeg").status == 0;
}

struct Medium {
    const char* file;
    const char* encoding; // ffmpeg output options
    int width, height;
    bool converted;       // not 8-bit 4:2:0 in the file
    const char* then = "";                  // a shell command that changes the file made
    const char* referenceFormat = "yuv420p"; // what ffmpeg's own decode is written as
};

// Small pictures, 48 frames: key frames every 10 or 12 frames where the codec has them.
// After the first group, the kinds of file whose timestamps, palettes, ends or key
// frames once gave wrong pictures or refusals.
const Medium media[] = {
    {"h264_bframes.mp4", "-c:v libx264 -pix_fmt yuv420p -bf 3 -g 12", 96, 64, false},
    {"h264.mkv", "-c:v libx264 -pix_fmt yuv420p -bf 0 -g 10", 64, 48, false},
    {"h264_open_gop.mkv", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 12 -x264-params open-gop=1", 96, 64, false},
    {"h264_10bit.mkv", "-c:v libx264 -pix_fmt yuv420p10le -g 12", 96, 64, true},
    {"h264_444.mp4", "-c:v libx264 -pix_fmt yuv444p -bf 2 -g 12", 160, 120, true},
    {"ffv1.mkv", "-c:v ffv1 -pix_fmt yuv420p", 96, 64, false},
    {"ffv1_10bit.mov", "-c:v ffv1 -pix_fmt yuv420p10le", 64, 48, true},
    {"ffv1_444.mkv", "-c:v ffv1 -pix_fmt yuv444p", 96, 64, true},
    {"h264_vfr.mkv", "-vf 'setpts=N+if(gt(N\\,20)\\,N\\,0)' -fps_mode vfr -c:v libx264 -pix_fmt yuv420p -bf 2 -g 10", 96,
     64, false},
    // Program stream: some pictures carry no presentation time.
    {"mpeg2.mpg", "-c:v mpeg2video -bf 2 -g 12", 96, 64, false},
    {"mpeg2.m2v", "-c:v mpeg2video -bf 2 -g 12", 96, 64, false},
    // AVI keeps no presentation times, and B-frames reorder.
    {"h264_bframes.avi", "-c:v libx264 -pix_fmt yuv420p -bf 3 -g 12", 96, 64, false},
    {"mpeg4_bframes.avi", "-c:v mpeg4 -bf 2 -g 12", 96, 64, false},
    {"xvid_bframes.avi", "-c:v libxvid -bf 2 -g 12", 96, 64, false},
    // The palette rides on the first packet only.
    {"pal8.avi", "-c:v rawvideo -pix_fmt pal8", 64, 48, true},
    {"pal8.mov", "-c:v rawvideo -pix_fmt pal8", 64, 48, true},
    {"smc.mov", "-pix_fmt pal8 -c:v smc", 64, 48, true},
    // The index at the front lists packets the cut took away, and the last one is partial.
    {"h264_cut.mp4", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 12 -movflags +faststart", 96, 64, false,
     "head -c $(( $(stat -c %s h264_cut.mp4) * 2 / 3 )) h264_cut.mp4 > cut && mv cut h264_cut.mp4"},
    // Only the first picture is an IDR; a picture is whole again some frames after a recovery point.
    {"h264_intra_refresh.mkv", "-c:v libx264 -pix_fmt yuv420p -x264-params intra-refresh=1:keyint=12", 96, 64, false},
    // Two transport streams joined end to end: the times restart after the first.
    {"h264_joined.ts", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 12", 96, 64, false,
     "ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=25 -frames:v 30 -c:v libx264 -bf 2 -g 12 b.ts && "
     "cat h264_joined.ts b.ts > joined && mv joined h264_joined.ts"},
    {"h264_zero_times.mkv", "-vf setpts=0 -fps_mode passthrough -c:v libx264 -pix_fmt yuv420p -bf 2 -g 12", 96, 64,
     false},
    {"still.jpg", "-frames:v 1 -pix_fmt yuvj420p", 96, 64, false, "", "yuvj420p"},
};

void PrintTo(const Medium& m, std::ostream* os)
{
    *os << m.file;
}

constexpr int mediumFrames = 48;

class VideoSourceTest : public ::testing::TestWithParam<Medium> {
protected:
    static void SetUpTestSuite()
    {
        if (!haveFfmpeg()) return;
        dir_ = new test::ScratchDir();
        for (const Medium& m : media) {
            const std::string size = std::to_string(m.width) + "x" + std::to_string(m.height);
            const CommandResult r = test::runShell(
                "cd " + quoted(dir_->path()) + " && ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size +
                ":rate=25 -frames:v " + std::to_string(mediumFrames) + " " + m.encoding + " " + m.file +
                (*m.then ? std::string(" && ") + m.then : std::string()) + " && ffmpeg -v error -y -i " + m.file +
                " -fps_mode passthrough -sws_flags bicubic -pix_fmt " + m.referenceFormat + " -f rawvideo " +
                m.file + ".yuv");
            if (r.status != 0) failure_ += std::string(m.file) + ": " + r.err;
        }
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        if (!dir_) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
        ASSERT_EQ(failure_, "") << "ffmpeg could not make the test files";
        const Medium& m = GetParam();
        reference_ = test::readFile(dir_->file(std::string(m.file) + ".yuv"));
        frameBytes_ = static_cast<std::size_t>(m.width * m.height * 3 / 2);
        // A file cut short has fewer frames than were made: ffmpeg's count is the truth.
        frames_ = static_cast<int>(reference_.size() / frameBytes_);
        ASSERT_EQ(reference_.size() % frameBytes_, 0u);
        ASSERT_GT(frames_, 0) << "ffmpeg decoded nothing";
    }

    std::shared_ptr<server::VideoFile> open(int cacheFrames = 4)
    {
        server::VideoFileOptions o;
        o.cacheFrames = cacheFrames;
        return server::VideoFile::open(dir_->file(GetParam().file), GetParam().file, o);
    }
    bool sameAsReference(const server::Picture& picture, int n) const
    {
        const Medium& m = GetParam();
        const char* expected = reference_.data() + frameBytes_ * static_cast<std::size_t>(n);
        for (int p = 0; p < 3; ++p) {
            const int width = p ? m.width / 2 : m.width, height = p ? m.height / 2 : m.height;
            for (int y = 0; y < height; ++y, expected += width)
                if (std::memcmp(picture.planes[p] + static_cast<std::ptrdiff_t>(y) * picture.pitches[p], expected,
                                static_cast<std::size_t>(width)) != 0)
                    return false;
        }
        return true;
    }

    static test::ScratchDir* dir_;
    static std::string failure_;
    std::string reference_;
    std::size_t frameBytes_ = 0;
    int frames_ = 0;
};

test::ScratchDir* VideoSourceTest::dir_ = nullptr;
std::string VideoSourceTest::failure_;

TEST_P(VideoSourceTest, EveryFrameIsFfmpegsInAnyOrder)
{
    std::vector<int> forwards(static_cast<std::size_t>(frames_)), backwards, seeks, jumps;
    for (int n = 0; n < frames_; ++n) forwards[static_cast<std::size_t>(n)] = n;
    backwards.assign(forwards.rbegin(), forwards.rend());
    // Strides longer than a group of pictures: nearly every request is reached by a seek.
    const int stride = frames_ % 17 ? 17 : 19;
    for (int k = 0; k < frames_; ++k) seeks.push_back(k * stride % frames_);
    // Across and into groups of pictures, repeats, the last frame, back to the start.
    for (int n : {30, 31, 5, 47, 11, 12, 13, 0, 24, 23, 22, 40, 40, 9, 36, 1, 46, 20, 21, 35, frames_ - 1})
        if (n < frames_) jumps.push_back(n);
    const std::pair<const char*, const std::vector<int>*> orders[] = {
        {"in order", &forwards}, {"backwards", &backwards}, {"by seeks", &seeks}, {"with jumps", &jumps}};
    for (const auto& [name, order] : orders) {
        const auto file = open();
        ASSERT_EQ(file->info().frames, frames_);
        EXPECT_EQ(file->info().converted, GetParam().converted);
        for (int n : *order) ASSERT_TRUE(sameAsReference(*file->frame(n), n)) << name << ", frame " << n;
        // In order, every picture is decoded once, up to the end of the stream.
        if (order == &forwards) {
            EXPECT_EQ(file->picturesDecoded(), frames_);
            EXPECT_EQ(file->seeks(), 1);
        }
    }
}

TEST_P(VideoSourceTest, EightThreadsOnOneReaderGetTheSameFrames)
{
    const auto file = open(16);
    std::vector<int> shuffled(static_cast<std::size_t>(frames_));
    for (int n = 0; n < frames_; ++n) shuffled[static_cast<std::size_t>(n)] = n;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(static_cast<unsigned>(frames_)));
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, -1);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread takes every eighth frame of one shuffle, then of it reversed.
            for (int pass = 0; pass < 2; ++pass)
                for (int k = t; k < frames_; k += 8) {
                    const int n = shuffled[static_cast<std::size_t>(pass == 0 ? k : frames_ - 1 - k)];
                    if (!sameAsReference(*file->frame(n), n) && wrong[t] < 0) wrong[t] = n;
                }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(8, -1)) << "the first wrong frame of each thread";
}

// For the 2.5 interface's filters, which take 8-bit 4:2:0 alone (the C interface's
// formats are in video_formats_test.cpp).
TEST_P(VideoSourceTest, RenderedWithEightThreadsTheOutputIsFfmpegsDecode)
{
    const Medium& m = GetParam();
    test::writeFile(dir_->file("s.om"), std::string("VideoSource(\"") + m.file + "\")\n");
    const CommandResult r = test::runShell("cd " + quoted(dir_->path()) + " && " +
                                           quoted(test::buildDirectory() + "/ombrel") +
                                           " render s.om -o out.yuv --threads 8 --plugin-interface 2.5");
    ASSERT_EQ(r.status, 0) << r.err;
    // One line when the file is converted, naming both formats; nothing otherwise.
    EXPECT_EQ(r.err.find("converting it to yuv420p (8-bit 4:2:0)") != std::string::npos, m.converted) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), m.converted ? 1 : 0) << r.err;
    EXPECT_TRUE(test::readFile(dir_->file("out.yuv")) == reference_);
}

INSTANTIATE_TEST_SUITE_P(Files, VideoSourceTest, ::testing::ValuesIn(media),
                         [](const ::testing::TestParamInfo<Medium>& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

} // namespace
} // namespace om
