// What VideoSource opens: plain files, and nothing they name, unless the script says so.
// Each refusal names the file and the reason; a playlist is read when allowed, and then
// only the files in its folder or below.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/frameserver_files.h"

namespace om {
namespace {

using test::CommandResult;

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

class VideoInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (test::runShell("command -v ffmpeg").status != 0) return;
        dir_ = new test::ScratchDir();
        const std::string src = "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 ";
        // A playlist of two segments; the same playlist under a video's name; one in a
        // subfolder that names the segments above it; one that names them over http; concat
        // lists of a segment, in the folder and above it; an mp3 whose only picture is its
        // cover; an mp4 cut before its index, which is written last.
        const CommandResult r = test::runShell(
            "cd " + quoted(dir_->path()) + " && " + src +
            "-frames:v 48 -c:v libx264 -g 12 -f hls -hls_time 1 -hls_list_size 0 list.m3u8 && cp list.m3u8 video.mp4"
            " && mkdir sub folder && sed 's#^list#../list#' list.m3u8 > sub/up.m3u8 &&"
            " sed 's#^list#http://127.0.0.1:1/list#' list.m3u8 > net.m3u8 &&"
            " printf 'ffconcat version 1.0\\nfile list0.ts\\n' > list.txt &&"
            " printf 'ffconcat version 1.0\\nfile ../list0.ts\\n' > sub/up.txt && " +
            src + "-frames:v 1 cover.jpg && ffmpeg -v error -y -f lavfi -i sine=duration=1 -i cover.jpg -map 0 -map 1"
            " -c:v copy -disposition:v attached_pic song.mp3 && mkfifo fifo.mp4 && " + src +
            "-frames:v 24 whole.mp4 && head -c 3000 whole.mp4 > cut.mp4 && ffmpeg -v error -i list.m3u8"
            " -fps_mode passthrough -pix_fmt yuv420p -f rawvideo list.m3u8.yuv && ffmpeg -v error -i list.txt"
            " -fps_mode passthrough -pix_fmt yuv420p -f rawvideo list.txt.yuv");
        if (r.status != 0) failure_ = r.err;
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
    }

    static CommandResult run(const std::string& script, const std::string& command)
    {
        test::writeFile(dir_->file("s.om"), script + "\n");
        return test::runShell("cd " + quoted(dir_->path()) + " && " + quoted(test::buildDirectory() + "/ombrel") +
                              " " + command + " s.om");
    }

    static test::ScratchDir* dir_;
    static std::string failure_;
};

test::ScratchDir* VideoInputTest::dir_ = nullptr;
std::string VideoInputTest::failure_;

TEST_F(VideoInputTest, RefusalsSayWhatIsWrong)
{
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"VideoSource(\"missing.mp4\")", "VideoSource: missing.mp4: no such file"},
        {"VideoSource(\"folder\")", "VideoSource: folder: is a folder, not a video file"},
        // A named pipe would block the open, then could not be sought in.
        {"VideoSource(\"fifo.mp4\")", "VideoSource: fifo.mp4: is not a plain file (a pipe, device or socket)"},
        {"VideoSource(\"song.mp3\")", "VideoSource: song.mp3: holds no video, only a cover picture"},
        {"VideoSource(\"cut.mp4\")", "VideoSource: cut.mp4: is an mp4 or mov file without its index (the moov box)"},
        {"VideoSource(\"list.m3u8\")", "VideoSource: list.m3u8: is a playlist (hls) that names other files"},
        // Known by what it holds, not by its name.
        {"VideoSource(\"video.mp4\")", "VideoSource: video.mp4: is a playlist (hls) that names other files"},
        // Allowed once is not allowed for the next call.
        {"VideoSource(\"list.m3u8\", playlist=true) ++ VideoSource(\"list.m3u8\")",
         "VideoSource: list.m3u8: is a playlist (hls) that names other files"},
        {"VideoSource(\"sub/up.m3u8\", playlist=true)", "(outside the folder "},
        {"VideoSource(\"net.m3u8\", playlist=true)", "(the http protocol, which protocols=\"http\" would allow)"},
        {"VideoSource(\"list.txt\")", "VideoSource: list.txt: is a playlist (concat) that names other files"},
        {"VideoSource(\"sub/up.txt\", playlist=true)", "VideoSource: sub/up.txt: names a file outside its folder"},
        {"VideoSource(\"pipe:0\")", "VideoSource: pipe:0: is standard input, which VideoSource reads only with "
                                      "protocols=\"pipe\", and only when it is redirected from a file"},
        {"VideoSource(\"pipe:3\", protocols=\"pipe\")", "VideoSource: pipe:3: names a pipe other than standard input"},
        {"VideoSource(\"http://127.0.0.1:1/in.mp4\")",
         "names the http protocol; VideoSource opens plain files unless protocols=\"http\" allows it"},
        {"VideoSource(\"list.m3u8\", protocols=\"fd\")", "VideoSource: \"protocols\" cannot name \"fd\""},
        {"VideoSource(\"list.m3u8\", protocols=\"nosuch\")",
         "\"protocols\" names \"nosuch\", which is not a protocol of this system's FFmpeg libraries"},
        // Allowed, the name goes to the network (nothing listens on port 1).
        {"VideoSource(\"http://127.0.0.1:1/in.mp4\", protocols=\"http\")",
         "VideoSource: http://127.0.0.1:1/in.mp4: cannot open it: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const CommandResult r = run(c.script, "info");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(VideoInputTest, APlaylistIsReadWhenAllowed)
{
    for (const char* list : {"list.m3u8", "list.txt"}) {
        SCOPED_TRACE(list);
        const CommandResult r =
            run(std::string("VideoSource(\"") + list + "\", playlist=true)", "render -o out.yuv --threads 8");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string expected = test::readFile(dir_->file(std::string(list) + ".yuv"));
        EXPECT_GT(expected.size(), 0u);
        EXPECT_TRUE(test::readFile(dir_->file("out.yuv")) == expected);
    }
}

TEST_F(VideoInputTest, StandardInputIsReadWhenAllowedAndRedirectedFromAFile)
{
    test::writeFile(dir_->file("s.om"), "VideoSource(\"pipe:0\", protocols=\"pipe\")\n");
    const std::string ombrel = "cd " + quoted(dir_->path()) + " && " + quoted(test::buildDirectory() + "/ombrel");
    const CommandResult file = test::runShell(ombrel + " info s.om < whole.mp4");
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_NE(file.out.find("frames: 24"), std::string::npos) << file.out;
    // A pipe cannot seek: refused before anything is read.
    const CommandResult pipe = test::runShell("cat " + quoted(dir_->file("whole.mp4")) + " | " +
                                              quoted(test::buildDirectory() + "/ombrel") + " info " +
                                              quoted(dir_->file("s.om")));
    EXPECT_EQ(pipe.status, 1);
    EXPECT_NE(pipe.err.find("standard input is a pipe or a terminal, which cannot seek"), std::string::npos)
        << pipe.err;
}

} // namespace
} // namespace om
