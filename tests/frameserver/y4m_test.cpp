// YUV4MPEG2: round trips through files and pipes, random access, the pipe window,
// and the refusal of malformed or unsupported streams.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "frameserver/env/environment.h"
#include "frameserver/env/errors.h"
#include "frameserver/clips/test_pattern.h"
#include "frameserver/sources/y4m_source.h"
#include "frameserver/sinks/y4m_writer.h"
#include "tests/support/clips.h"
#include "tests/support/frameserver_files.h"

namespace om::server {
namespace {

// Runs YUV4MPEG2 bytes through the reader and the writer, from regular files and from named pipes,
// and checks the frames and error texts that come out. Each sample is computed from frame, plane,
// column and row, so a swapped frame or a shifted row shows up without a stored reference. Files
// go into the fixture's scratch directory and are opened by path; pipes are fed by a background
// thread that has to outlive the clip reading them. The refusal tests turn a thrown exception into
// text and compare it whole, so a change of wording in the reader must be repeated here.
std::uint8_t sampleOf(int n, int p, int x, int y)
{
    return static_cast<std::uint8_t>(n * 31 + p * 70 + x * 3 + y * 5);
}

// Feeds bytes into a named pipe from another thread, as a producer process would.
class FifoFeeder {
public:
    // The pipe is created before the thread starts, so a test can open the path as soon as the
    // constructor returns. The thread works on its own copies of the path and the bytes and
    // touches no member.
    FifoFeeder(const std::string& path, std::string bytes) : path_(path)
    {
        mkfifo(path.c_str(), 0600);
        thread_ = std::thread([path, bytes = std::move(bytes)] {
            // Opening a pipe for writing blocks until a reader opens it, which is why it happens
            // on the thread and not in the constructor.
            const int fd = ::open(path.c_str(), O_WRONLY);
            std::size_t done = 0;
            while (fd >= 0 && done < bytes.size()) {
                // One write may take only part of the bytes, so done marks where the next one
                // continues.
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            // Closing the write end is what the reader sees as the end of the stream, so a
            // shortened byte string ends exactly where the test cut it.
            if (fd >= 0) ::close(fd);
        });
    }
    ~FifoFeeder()
    {
        // Unblock a writer whose reader gave up before opening.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        // The read end stays open until the join, so that a writer just released from its open
        // still has a reader.
        thread_.join();
        if (fd >= 0) ::close(fd);
    }

private:
    std::string path_;
    std::thread thread_;
};

struct Y4MTest : ::testing::Test {
    Environment env;
    test::ScratchDir dir;

    // Returns the text of what f throws, or "no error", so a missing refusal shows up as a plain
    // string mismatch instead of needing its own check.
    std::string message(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }
    // Each call overwrites the same file. The second argument is the name that error messages
    // begin with, which is why the expected texts say in.y4m and not the scratch path.
    std::shared_ptr<Y4MReader> openFile(const std::string& bytes)
    {
        test::writeFile(dir.file("in.y4m"), bytes);
        return Y4MReader::open(dir.file("in.y4m"), "in.y4m", 4);
    }
    // Compares all three planes with sampleOf for frame n. Neighbouring frame numbers shift each
    // sample by 31, so the right picture under the wrong number does not match.
    bool frameMatches(const PVideoFrame& f, int n)
    {
        for (int p = 0; p < 3; ++p) {
            const test::PlaneImage img = test::planeOf(f, p);
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x)
                    if (img.at(x, y) != sampleOf(n, p, x, y)) return false;
        }
        return true;
    }
};

TEST_F(Y4MTest, WriterOutputReadsBackIdenticallyFromAFileAndAPipe)
{
    // 72 is not a multiple of the pool's pitch, so rows are written and read one by one.
    const PClip source = test::makeClip(env, 72, 40, 5, sampleOf);
    {
        const int fd = ::open(dir.file("out.y4m").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The rate is changed on a copy of the description, so the header has to take it from what
        // the writer was given and not from the source clip.
        VideoInfo vi = source->GetVideoInfo();
        vi.fps_numerator = 30000;
        vi.fps_denominator = 1001;
        Y4MWriter w(fd, "out.y4m", vi);
        for (int n = 0; n < 5; ++n) w.write(*source->GetFrame(n, &env));
        ::close(fd);
    }
    const std::string bytes = test::readFile(dir.file("out.y4m"));
    // The whole file is compared, header included, which pins the order of the header fields and
    // the bare FRAME lines as well as the samples.
    EXPECT_EQ(bytes, test::makeY4M("W72 H40 F30000:1001 Ip C420jpeg", 72, 40, 5, sampleOf));

    const auto file = Y4MReader::open(dir.file("out.y4m"), "out.y4m", 4);
    EXPECT_FALSE(file->isPipe());
    EXPECT_EQ(file->frameCount(), 5);
    EXPECT_EQ(file->header().fpsNumerator, 30000u);
    EXPECT_EQ(file->header().fpsDenominator, 1001u);
    Y4MSourceClip clip(file);
    // Jumping back and forth shows that a file gives random access. Below, -1 and 99 are outside
    // the five frames and come out as the nearest ones, 0 and 4.
    for (int n : {3, 1, 4, 0, 2}) EXPECT_TRUE(frameMatches(clip.GetFrame(n, &env), n)) << n;
    EXPECT_TRUE(frameMatches(clip.GetFrame(-1, &env), 0));
    EXPECT_TRUE(frameMatches(clip.GetFrame(99, &env), 4));

    FifoFeeder feeder(dir.file("fifo"), bytes);
    const auto pipe = Y4MReader::open(dir.file("fifo"), "fifo", 4);
    EXPECT_TRUE(pipe->isPipe());
    Y4MSourceClip piped(pipe);
    // The steps back stay within the window of 4 given to open: asking for 3 reads past frame 2,
    // which is then served from the kept frames.
    for (int n : {0, 1, 0, 3, 2, 4}) EXPECT_TRUE(frameMatches(piped.GetFrame(n, &env), n)) << n;
    try {
        // The end of a pipe is found by reaching it. Frame 5 is therefore not clamped to 4 as in a
        // file but raises EndOfStream with the number of frames read.
        piped.GetFrame(5, &env);
        ADD_FAILURE() << "no end of stream";
    } catch (const EndOfStream& e) {
        EXPECT_EQ(e.frames(), 5);
    }
}

TEST_F(Y4MTest, PipeKeepsOnlyItsWindow)
{
    FifoFeeder feeder(dir.file("fifo"), test::makeY4M("W16 H8", 16, 8, 10, sampleOf));
    Y4MSourceClip clip(Y4MReader::open(dir.file("fifo"), "standard input", 3));
    // With a window of 3, reading up to frame 6 leaves 4, 5 and 6. Frame 4 is the oldest one still
    // kept and frame 3 the first one lost, so the two requests below test both sides of the edge.
    EXPECT_TRUE(frameMatches(clip.GetFrame(6, &env), 6));
    EXPECT_TRUE(frameMatches(clip.GetFrame(4, &env), 4));
    EXPECT_EQ(message([&] { clip.GetFrame(3, &env); }),
              "standard input: frame 3 is no longer available: a pipe is read once and only its last 3 frames are "
              "kept; read from a file for random access");
}

TEST_F(Y4MTest, HeaderFieldsOtherThanSizeRateAndColourAreIgnored)
{
    // The last entry puts H before W, so the fields have to be found by their letter and not by
    // position.
    for (const char* fields : {"W16 H8 F24:1 It A1:1 C420mpeg2 XYSCSS=420JPEG", "W16 H8 C420paldv", "W16 H8 C420",
                               "H8 W16 F24:1"}) {
        const auto r = openFile(test::makeY4M(fields, 16, 8, 2, sampleOf));
        EXPECT_EQ(r->header().width, 16) << fields;
        EXPECT_EQ(r->frameCount(), 2) << fields;
        EXPECT_TRUE(frameMatches(r->read(1, &env, test::yv12Info(16, 8, 2)), 1)) << fields;
    }
}

TEST_F(Y4MTest, FrameLinesWithParametersAreLocatedOneByOne)
{
    std::string bytes = test::makeY4M("W16 H8", 16, 8, 3, sampleOf);
    // Give frame 1 a longer FRAME line: the frames are no longer at a fixed stride.
    const std::size_t second = bytes.find("FRAME\n", bytes.find("FRAME\n") + 1);
    // The new line has 11 bytes instead of 6, so frame 2 starts 5 bytes later than a stride of 6 +
    // 192 would put it. The search cannot hit sample data, because neighbours in a row differ by 3
    // and the letters of FRAME do not.
    bytes.replace(second, 6, "FRAME Ixyz\n");
    const auto r = openFile(bytes);
    ASSERT_EQ(r->frameCount(), 3);
    for (int n : {2, 0, 1}) EXPECT_TRUE(frameMatches(r->read(n, &env, test::yv12Info(16, 8, 3)), n)) << n;
}

// One refused stream: a label for the failure output, the bytes, and the complete text expected
// from the exception.
struct Malformed {
    const char* what;
    std::string bytes;
    std::string message;
};

// The shared ending of the refusals for an unsupported colour field; each case puts the stream's
// name and the field in front of it.
const std::string refused =
    ", which ombrel does not read; it reads C420jpeg, C420mpeg2, C420paldv and C420 (8-bit 4:2:0), C422, C444, C411, "
    "Cmono, C420p10 ... C444p16 (10, 12, 14 or 16 bits) and Cmono10, Cmono12, Cmono16; convert it with ffmpeg -i INPUT "
    "-pix_fmt yuv420p -f yuv4mpegpipe - | ombrel render SCRIPT ...";

TEST_F(Y4MTest, MalformedFilesAreRefusedWithTheReason)
{
    const std::string good = test::makeY4M("W16 H8", 16, 8, 2, sampleOf);
    // Frames located one by one (the first FRAME line has a parameter), the second garbled.
    std::string badLine = good;
    badLine.replace(badLine.find("FRAME\n", badLine.find("FRAME\n") + 1), 6, "FRAMX\n");
    // The second FRAME line has to be replaced before the first. Once the first has its parameter
    // it no longer matches the search, and looking for a second match would find none.
    badLine.replace(badLine.find("FRAME\n"), 6, "FRAME Ip\n");
    std::string longFrameLine = good;
    std::string longParameter = "FRAME ";
    // Makes a line of 2007 bytes, past the limit of 1024 that the message names.
    longParameter.append(2000, 'x').append("\n");
    longFrameLine.replace(longFrameLine.find("FRAME\n"), 6, longParameter);
    // Frames are counted from 0. A 16x8 frame has 128 + 32 + 32 = 192 bytes, so cutting 10 bytes
    // off the end leaves frame 1 with 182, and "FRA" after two whole frames belongs to frame 2.
    const Malformed cases[] = {
        {"empty", "", "in.y4m is empty, not a YUV4MPEG2 stream"},
        {"other format", "\x89PNG\r\n\x1a\n....",
         "in.y4m: not a YUV4MPEG2 stream (it should start with \"YUV4MPEG2 \"; it starts with \"?PNG?\")"},
        {"no size", "YUV4MPEG2 F25:1\n", "in.y4m: the header gives no size (W and H fields)"},
        {"bad width", "YUV4MPEG2 Wabc H8\n", "in.y4m: the header's width \"Wabc\" is not a number"},
        {"9-bit", "YUV4MPEG2 W16 H8 C420p9\n", "in.y4m: the video is C420p9" + refused},
        {"alpha", "YUV4MPEG2 W16 H8 C444alpha\n", "in.y4m: the video is C444alpha" + refused},
        // ffmpeg neither writes nor reads 14-bit greyscale
        {"14-bit grey", "YUV4MPEG2 W16 H8 Cmono14\n", "in.y4m: the video is Cmono14" + refused},
        {"odd", "YUV4MPEG2 W15 H8\n",
         "in.y4m: the size 15x8 does not suit 8-bit 4:2:0 (YV12), which needs an even width and height (crop it with "
         "ffmpeg -vf crop=trunc(iw/2)*2:trunc(ih/2)*2)"},
        {"odd 4:2:2", "YUV4MPEG2 W15 H7 C422p16\n",
         "in.y4m: the size 15x7 does not suit 16-bit 4:2:2 (YUV422P16), which needs an even width (crop it with "
         "ffmpeg -vf crop=trunc(iw/2)*2:ih)"},
        {"4:1:1", "YUV4MPEG2 W18 H7 C411\n",
         "in.y4m: the size 18x7 does not suit 8-bit 4:1:1 (YV411), which needs a width that is a multiple of 4 (crop "
         "it with ffmpeg -vf crop=trunc(iw/4)*4:ih)"},
        {"absurd", "YUV4MPEG2 W2000000000 H2000000000\n",
         "in.y4m: the size 2000000000x2000000000 is too large (at most 16384 on a side and 67108864 samples)"},
        {"zero rate", "YUV4MPEG2 W16 H8 F30:0\n",
         "in.y4m: the frame rate \"F30:0\" is not of the form F<num>:<den> with positive numbers"},
        {"no newline", "YUV4MPEG2 W16 H8", "in.y4m: the header line is not ended by a newline within 4096 bytes"},
        {"no frames", "YUV4MPEG2 W16 H8\n", "in.y4m holds no frames"},
        {"short frame", good.substr(0, good.size() - 10),
         "in.y4m: the stream is truncated: frame 1 has 182 of its 192 bytes"},
        {"cut in FRAME line", good + "FRA", "in.y4m: the stream is truncated inside the FRAME line of frame 2"},
        {"bad FRAME line", badLine, "in.y4m: frame 1 does not start with a FRAME line (found \"FRAMX\")"},
        {"long FRAME line", longFrameLine, "in.y4m: the FRAME line of frame 0 is longer than 1024 bytes"},
    };
    for (const Malformed& c : cases) EXPECT_EQ(message([&] { openFile(c.bytes); }), c.message) << c.what;
}

TEST_F(Y4MTest, AGarbledFrameLineAtAFixedStrideFailsWhenThatFrameIsRead)
{
    std::string bytes = test::makeY4M("W16 H8", 16, 8, 3, sampleOf);
    // Searching from byte 30 passes the first FRAME line, which follows the short header, and
    // finds that of frame 1. The replacement has the same length, so the stride still fits, the
    // file opens, and the bad line is noticed only when frame 1 is read.
    bytes.replace(bytes.find("FRAME\n", 30), 6, "XXXXX\n");
    const auto r = openFile(bytes);
    EXPECT_TRUE(frameMatches(r->read(0, &env, test::yv12Info(16, 8, 3)), 0));
    EXPECT_EQ(message([&] { r->read(1, &env, test::yv12Info(16, 8, 3)); }),
              "in.y4m: frame 1 does not start with a FRAME line (found \"XXXXX\")");
}

TEST_F(Y4MTest, MalformedPipesFailWhenTheBadFrameIsReached)
{
    const std::string good = test::makeY4M("W16 H8", 16, 8, 2, sampleOf);
    std::string badLine = good;
    badLine.replace(badLine.find("FRAME\n", badLine.find("FRAME\n") + 1), 6, "FRAMX\n");
    // Removing 195 bytes takes the 192 samples of frame 1 and half of its six-byte FRAME line,
    // which leaves "FRA".
    const Malformed cases[] = {
        {"empty", "", "pipe is empty, not a YUV4MPEG2 stream"},
        {"other format", std::string(5000, 'z'),
         "pipe: not a YUV4MPEG2 stream (it should start with \"YUV4MPEG2 \"; it starts with "
         "\"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz...\")"},
        {"9-bit", "YUV4MPEG2 W16 H8 Cmono9\nFRAME\n", "pipe: the video is Cmono9" + refused},
        {"short frame", good.substr(0, good.size() - 10),
         "pipe: the stream is truncated: frame 1 has 182 of its 192 bytes"},
        {"cut in FRAME line", good.substr(0, good.size() - 195), "pipe: the stream is truncated inside the FRAME line of frame 1"},
        {"bad FRAME line", badLine, "pipe: frame 1 does not start with a FRAME line (found \"FRAMX\")"},
    };
    int k = 0;
    for (const Malformed& c : cases) {
        // Each case gets a path of its own, because mkfifo fails on a path that already exists.
        const std::string fifo = dir.file("fifo" + std::to_string(k++));
        FifoFeeder feeder(fifo, c.bytes);
        // Opening and reading share one lambda, since a bad header fails in open while a bad frame
        // 1 fails in the second GetFrame. The clip is destroyed inside the lambda, before the
        // feeder joins its thread.
        EXPECT_EQ(message([&] {
                      Y4MSourceClip clip(Y4MReader::open(fifo, "pipe", 4));
                      clip.GetFrame(0, &env);
                      clip.GetFrame(1, &env);
                  }),
                  c.message)
            << c.what;
    }
}

} // namespace
} // namespace om::server
