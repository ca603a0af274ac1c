// Rendering on several threads: the same frames as one thread, in order, with the
// first failing frame reported and the end of a pipe ending the render.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "frameserver/env/errors.h"
#include "frameserver/env/limits.h"
#include "frameserver/graph/renderer.h"
#include "frameserver/script/session.h"
#include "tests/support/clips.h"
#include "tests/support/frameserver_files.h"

namespace om::server {
namespace {

// A digest of every sample of a frame.
std::uint64_t digest(const PVideoFrame& f)
{
    // Each sample is mixed in by xor and then a multiplication that wraps at 64 bits, so the
    // result depends on the order of the samples as well as their values. Two frames with swapped
    // samples therefore give different digests.
    std::uint64_t h = 1469598103934665603ull;
    for (int p = 0; p < 3; ++p)
        for (std::uint8_t s : test::planeOf(f, p).samples) h = (h ^ s) * 1099511628211ull;
    return h;
}

// Fails at one frame of its clip.
class FailAt : public GenericVideoFilter {
public:
    FailAt(const PClip& c, int frame) : GenericVideoFilter(c), frame_(frame) {}
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override
    {
        // ThrowError leaves by an exception, so the child is not asked for the failing frame.
        // Other frames pass through unchanged.
        if (n == frame_) env->ThrowError("cannot make frame %d", n);
        return child->GetFrame(n, env);
    }

private:
    int frame_;
};

AVSValue failAt(AVSValue args, void*, IScriptEnvironment*)
{
    // The arguments follow the pattern "ci" given at registration, a clip and then an integer.
    // PClip counts references and takes over the new filter.
    return AVSValue(PClip(new FailAt(args[0].AsClip(), args[1].AsInt())));
}

// start must run first in a test: session is null until then, and both graphs and render use it.
// Its pipeWindow matters to the pipe test, which passes a larger one.
struct RenderTest : ::testing::Test {
    std::unique_ptr<Session> session;
    void start(int pipeWindow = 8)
    {
        session = std::make_unique<Session>(pipeWindow);
        session->loadPlugin(test::buildDirectory() + "/om_ombrel.so");
        session->env().AddFunction("FailAt", "ci", &failAt, nullptr);
    }
    // Parses once and evaluates count times, giving one graph for each thread the test wants.
    std::vector<PClip> graphs(const std::string& text, int count)
    {
        const Script script = parseScript(text, "s.om");
        std::vector<PClip> out;
        for (int i = 0; i < count; ++i) out.push_back(session->evaluate(script).AsClip());
        return out;
    }
    struct Rendered {
        std::vector<int> order;
        std::vector<std::uint64_t> digests;
        RenderResult result;
    };
    Rendered render(const std::vector<PClip>& g, int first, int count)
    {
        Rendered r;
        // The callback appends to plain vectors without a lock, so it relies on the renderer
        // delivering one frame at a time.
        r.result = Renderer::render(g, first, count, &session->env(), [&](int n, const PVideoFrame& f) {
            r.order.push_back(n);
            r.digests.push_back(digest(f));
        });
        return r;
    }
};

TEST_F(RenderTest, SeveralThreadsGiveTheFramesOfOneThreadInOrder)
{
    start();
    // Filters with per-instance state (motion, hysteresis) and frames read twice (stack).
    std::vector<std::string> scripts = {
        "TestPattern(128, 96, 40).om_invert()",
        "a = TestPattern(128, 96, 40)\nStackHorizontal(a, a.om_invert(U=3).Trim(5, 39))",
    };
    // Filters that may not be registered join the list only when the session finds them.
    if (session->env().find("om_motion")) scripts.push_back("TestPattern(128, 96, 40).om_motion(U=3, V=3)");
    if (session->env().find("om_hysteresis") && session->env().find("om_edge"))
        scripts.push_back("a = TestPattern(128, 96, 40)\nom_hysteresis(a.om_edge(\"sobel\", 60, 60), a.om_edge(\"sobel\", 10, 10))");
    for (const std::string& s : scripts) {
        const Rendered one = render(graphs(s, 1), 0, 40);
        // Must hold before the comparison below, which starts three digests into this vector.
        ASSERT_EQ(one.digests.size(), 40u) << s;
        for (int threads : {2, 5}) {
            // Starts at frame 3, so the run covers 3 to 39 and filters with state begin at another
            // frame than in the reference run. The result must not depend on that.
            const Rendered many = render(graphs(s, threads), 3, 37);
            EXPECT_EQ(many.result.frames, 37) << s;
            EXPECT_EQ(std::vector<std::uint64_t>(one.digests.begin() + 3, one.digests.end()), many.digests)
                << s << " on " << threads << " threads";
            for (std::size_t i = 0; i < many.order.size(); ++i) ASSERT_EQ(many.order[i], 3 + static_cast<int>(i));
        }
    }
}

TEST_F(RenderTest, TheFirstFailingFrameStopsTheRenderAfterTheFramesBeforeIt)
{
    start();
    for (int threads : {1, 4}) {
        std::vector<int> order;
        try {
            Renderer::render(graphs("TestPattern(64, 48, 50).FailAt(17).om_invert()", threads), 0, 50, &session->env(),
                             [&](int n, const PVideoFrame&) { order.push_back(n); });
            ADD_FAILURE() << "no error";
        } catch (const FrameError& e) {
            // Column 25 is where FailAt stands in the script, so the error names the call that
            // failed and not om_invert, which asked it for the frame.
            EXPECT_STREQ(e.what(), "s.om:1:25: FailAt: cannot make frame 17");
        }
        // Frames 0 to 16 must reach the consumer whatever the number of threads, even if another
        // thread meets the failure early.
        EXPECT_EQ(order.size(), 17u) << threads;
    }
}

TEST_F(RenderTest, AFailingConsumerStopsTheThreads)
{
    start();
    int calls = 0;
    EXPECT_THROW(Renderer::render(graphs("TestPattern(64, 48, 500)", 4), 0, 500, &session->env(),
                                  [&](int n, const PVideoFrame&) {
                                      // Counted before the throw, so frames 0 to 5 make six calls;
                                      // a seventh would mean that delivery went on after the
                                      // failure.
                                      ++calls;
                                      if (n == 5) throw std::runtime_error("disk full");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(calls, 6);
}

TEST_F(RenderTest, APipeEndsTheRenderWhereItEnds)
{
    test::ScratchDir dir;
    const std::string fifo = dir.file("in.fifo");
    mkfifo(fifo.c_str(), 0600);
    const std::string bytes = test::makeY4M("W64 H48 F25:1", 64, 48, 23, [](int n, int p, int x, int y) {
        return static_cast<std::uint8_t>(n * 7 + p * 50 + x + y);
    });
    // Needs its own thread: opening a FIFO for writing blocks until a reader opens it, and a full
    // pipe blocks the writer until someone reads.
    std::thread feeder([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        // A write to a pipe may take only part of the data, so the loop goes on from where the
        // last one stopped.
        for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    const int threads = 4;
    // A pipe cannot be read again, and several threads ask for its frames out of step. The window
    // is therefore derived from the renderer's lookahead and run length, not left at the default
    // of 8.
    start(Renderer::lookahead(threads) + Renderer::runLength + 2);
    const auto g = graphs("Y4MSource(\"" + fifo + "\").om_invert()", threads);
    ASSERT_EQ(g[0]->GetVideoInfo().num_frames, unknownLength);
    // The count is only an upper bound here; the end of the stream decides that 23 frames come
    // out.
    const Rendered r = render(g, 0, unknownLength);
    // Joined before the checks, since ASSERT_EQ leaves the test at once and a thread object must
    // not be destroyed while joinable.
    feeder.join();
    EXPECT_EQ(r.result.frames, 23);
    EXPECT_TRUE(r.result.streamEnded);
    for (std::size_t i = 0; i < r.order.size(); ++i) ASSERT_EQ(r.order[i], static_cast<int>(i));
}

} // namespace
} // namespace om::server

namespace om::server {
namespace {

TEST_F(RenderTest, WhatANewFrameFilterLeavesIsFilledTheSameWayEveryTime)
{
    start();
    if (!session->env().find("om_expand")) GTEST_SKIP() << "om_expand is not registered yet";
    struct Case {
        const char* call;
        int plane;
        int x, y;            // a sample the filter does not write
        std::uint8_t value;
    };
    // The points lie outside what the call writes: x 3 is left of offX 8, and row 47 is below h
    // 10. Unwritten luma must read 0 and unwritten chroma 128, whatever the buffer held before.
    const Case cases[] = {
        {"om_expand()", 1, 5, 5, 128},
        {"om_expand()", 2, 30, 20, 128},
        {"om_expand(Y=1)", 0, 10, 10, 0},
        {"om_expand(U=3, V=4)", 2, 0, 0, 128},
        {"om_expand(offX=8)", 0, 3, 30, 0},
        {"om_expand(h=10)", 0, 40, 47, 0},
    };
    for (const Case& c : cases) {
        const PClip clip = graphs(std::string("TestPattern(64, 48, 3).") + c.call, 1)[0];
        // Frames from a pool whose buffers were dirtied first.
        for (int n = 0; n < 3; ++n) {
            const test::PlaneImage p = test::planeOf(clip->GetFrame(n, &session->env()), c.plane);
            EXPECT_EQ(p.at(c.x, c.y), c.value) << c.call << " frame " << n;
        }
    }
}

} // namespace
} // namespace om::server
