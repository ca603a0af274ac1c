// Video files read through VideoSource: files of several codecs, containers and
// formats made with ffmpeg, each read in order, backwards, with jumps and from
// several threads, and every frame compared with ffmpeg's own decode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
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
};

// Small pictures, 48 frames: key frames every 10 or 12 frames where the codec has them.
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
                " && ffmpeg -v error -y -i " + m.file +
                " -fps_mode passthrough -sws_flags bicubic -pix_fmt yuv420p -f rawvideo " + m.file + ".yuv");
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
        ASSERT_EQ(reference_.size(), frameBytes_ * mediumFrames) << "ffmpeg decoded another number of frames";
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
};

test::ScratchDir* VideoSourceTest::dir_ = nullptr;
std::string VideoSourceTest::failure_;

TEST_P(VideoSourceTest, EveryFrameIsFfmpegsInAnyOrder)
{
    std::vector<int> forwards(mediumFrames), backwards(mediumFrames);
    for (int n = 0; n < mediumFrames; ++n) forwards[n] = n;
    std::reverse_copy(forwards.begin(), forwards.end(), backwards.begin());
    // Across and into groups of pictures, repeats, the last frame, back to the start.
    const std::vector<int> jumps = {30, 31, 5, 47, 11, 12, 13, 0, 24, 23, 22, 40, 40, 9, 36, 1, 46, 20, 21, 35};
    const std::pair<const char*, const std::vector<int>*> orders[] = {
        {"in order", &forwards}, {"backwards", &backwards}, {"with jumps", &jumps}};
    for (const auto& [name, order] : orders) {
        const auto file = open();
        ASSERT_EQ(file->info().frames, mediumFrames);
        EXPECT_EQ(file->info().converted, GetParam().converted);
        for (int n : *order) ASSERT_TRUE(sameAsReference(*file->frame(n), n)) << name << ", frame " << n;
        // In order, every picture is decoded once, up to the end of the stream.
        if (order == &forwards) {
            EXPECT_EQ(file->picturesDecoded(), mediumFrames);
            EXPECT_EQ(file->seeks(), 1);
        }
    }
}

TEST_P(VideoSourceTest, EightThreadsOnOneReaderGetTheSameFrames)
{
    const auto file = open(16);
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, -1);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread walks its own stride forwards, then backwards.
            for (int pass = 0; pass < 2; ++pass)
                for (int k = 0; k < mediumFrames / 8; ++k) {
                    const int n = pass == 0 ? t + 8 * k : mediumFrames - 1 - (t + 8 * k);
                    if (!sameAsReference(*file->frame(n), n) && wrong[t] < 0) wrong[t] = n;
                }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(8, -1)) << "the first wrong frame of each thread";
}

TEST_P(VideoSourceTest, RenderedWithEightThreadsTheOutputIsFfmpegsDecode)
{
    const Medium& m = GetParam();
    test::writeFile(dir_->file("s.om"), std::string("VideoSource(\"") + m.file + "\")\n");
    const CommandResult r = test::runShell("cd " + quoted(dir_->path()) + " && " +
                                           quoted(test::buildDirectory() + "/ombrel") +
                                           " render s.om -o out.yuv --threads 8");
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
