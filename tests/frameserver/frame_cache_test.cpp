// The per-clip cache: nothing produced twice for a filter that reads n - 1 after n,
// frames left writable when nobody asks twice (or for the last of repeated requests),
// clamping, and errors naming the call.

#include <gtest/gtest.h>

#include <map>

#include "frameserver/env/errors.h"
#include "frameserver/graph/frame_cache.h"
#include "frameserver/script/session.h"
#include "tests/support/clips.h"
#include "tests/support/frameserver_files.h"

namespace om::server {
namespace {

// Produces fresh frames whose first luma sample is the frame number, and counts them.
class CountingClip : public IClip {
public:
    explicit CountingClip(int frames) : vi_(test::yv12Info(16, 8, frames)) {}
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override
    {
        if (failWith) throw std::runtime_error(failWith);
        ++produced[n];
        PVideoFrame f = env->NewVideoFrame(vi_);
        f->GetWritePtr(PLANAR_Y)[0] = static_cast<BYTE>(n);
        return f;
    }
    bool GetParity(int) override { return false; }
    void GetAudio(void*, long long, long long, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

    std::map<int, int> produced;
    const char* failWith = nullptr;

private:
    VideoInfo vi_;
};

struct FrameCacheTest : ::testing::Test {
    Environment env;
    Ref<CountingClip> source{new CountingClip(10)};
    Ref<CachedClip> cache{new CachedClip(PClip(source), "s.om:1:1", "Src")};
    int first(const PVideoFrame& f) { return f->GetReadPtr(PLANAR_Y)[0]; }
};

TEST_F(FrameCacheTest, ReadingThePreviousFrameProducesEachFrameOnce)
{
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(first(cache->GetFrame(n, &env)), n);
        EXPECT_EQ(first(cache->GetFrame(n - 1, &env)), std::max(n - 1, 0));
    }
    for (int n = 0; n < 10; ++n) EXPECT_EQ(source->produced[n], 1) << n;
    EXPECT_EQ(cache->mode(), CachedClip::Mode::Keeping);
}

// How a thread renders runs of frames: each run starts where it likes.
TEST_F(FrameCacheTest, RunsThatStartAfterAJumpProduceEachFrameOnce)
{
    cache->GetFrame(0, &env);
    cache->GetFrame(-1, &env);
    ASSERT_EQ(cache->mode(), CachedClip::Mode::Keeping);
    for (int start : {6, 2}) {
        for (int n = start; n < start + 3; ++n) {
            EXPECT_EQ(first(cache->GetFrame(n, &env)), n);
            EXPECT_EQ(first(cache->GetFrame(n - 1, &env)), n - 1);
        }
    }
    for (int n = 1; n < 9; ++n) EXPECT_EQ(source->produced[n], 1) << n;
}

TEST_F(FrameCacheTest, FramesAskedForOnceComeBackWritable)
{
    int writable = 0;
    for (int n = 0; n < 10; ++n) writable += cache->GetFrame(n, &env)->IsWritable();
    EXPECT_EQ(cache->mode(), CachedClip::Mode::PassThrough);
    // Only the frames held while the cache was still learning are shared.
    EXPECT_EQ(writable, 10 - CachedClip::capacity);
}

TEST_F(FrameCacheTest, AFrameAskedForAgainAfterPassingThroughTurnsKeepingOn)
{
    for (int n = 0; n < 6; ++n) cache->GetFrame(n, &env);
    ASSERT_EQ(cache->mode(), CachedClip::Mode::PassThrough);
    EXPECT_EQ(first(cache->GetFrame(4, &env)), 4);
    EXPECT_EQ(source->produced[4], 2);
    EXPECT_EQ(cache->mode(), CachedClip::Mode::Keeping);
    cache->GetFrame(6, &env);
    cache->GetFrame(5, &env);
    cache->GetFrame(6, &env);
    EXPECT_EQ(source->produced[6], 1);
}

// Two consumers of every frame, one after the other (two filters reading one clip).
TEST_F(FrameCacheTest, TheLastOfARepeatedRequestGetsTheFrameWritable)
{
    int writable = 0;
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(first(cache->GetFrame(n, &env)), n);
        const PVideoFrame second = cache->GetFrame(n, &env);
        EXPECT_EQ(first(second), n);
        writable += second->IsWritable();
    }
    for (int n = 0; n < 10; ++n) EXPECT_EQ(source->produced[n], 1) << "frame " << n << " was not served from the cache";
    // Giving frames away starts once two dropped frames showed the pattern.
    EXPECT_GE(writable, 10 - 2 * CachedClip::capacity);
}

TEST_F(FrameCacheTest, AFrameAskedForAfterItWasGivenAwayIsProducedAgainAndGivingStops)
{
    for (int n = 0; n < 6; ++n) {
        cache->GetFrame(n, &env);
        cache->GetFrame(n, &env);
    }
    ASSERT_TRUE(cache->GetFrame(6, &env));
    ASSERT_TRUE(cache->GetFrame(6, &env)->IsWritable()) << "frame 6 should have been given away";
    EXPECT_EQ(first(cache->GetFrame(6, &env)), 6);
    EXPECT_EQ(source->produced[6], 2);
    for (int n = 7; n < 10; ++n) {
        cache->GetFrame(n, &env);
        EXPECT_FALSE(cache->GetFrame(n, &env)->IsWritable()) << n;
        cache->GetFrame(n, &env);
        EXPECT_EQ(source->produced[n], 1) << n;
    }
}

TEST_F(FrameCacheTest, FrameNumbersAreClampedToTheClip)
{
    EXPECT_EQ(first(cache->GetFrame(-5, &env)), 0);
    EXPECT_EQ(first(cache->GetFrame(1000, &env)), 9);
    EXPECT_EQ(source->produced.size(), 2u);
}

TEST_F(FrameCacheTest, ErrorsNameTheCallThatBuiltTheClipOnce)
{
    source->failWith = "disk on fire";
    Ref<CachedClip> outer(new CachedClip(PClip(cache), "s.om:2:3", "om_invert"));
    try {
        outer->GetFrame(0, &env);
        ADD_FAILURE() << "no error";
    } catch (const FrameError& e) {
        EXPECT_STREQ(e.what(), "s.om:1:1: Src: disk on fire");
    }
}

// Counts how often each frame of its clip is asked for.
class RequestCounter : public GenericVideoFilter {
public:
    explicit RequestCounter(const PClip& c, std::map<int, int>& counts) : GenericVideoFilter(c), counts_(counts) {}
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override
    {
        ++counts_[n];
        return child->GetFrame(n, env);
    }

private:
    std::map<int, int>& counts_;
};

std::map<int, int> requests;

AVSValue counted(AVSValue args, void*, IScriptEnvironment*)
{
    return AVSValue(PClip(new RequestCounter(args[0].AsClip(), requests)));
}

struct CacheInScriptsTest : ::testing::Test {
    Session session;
    void SetUp() override
    {
        session.loadPlugin(test::buildDirectory() + "/om_ombrel.so");
        session.env().AddFunction("Counted", "c", &counted, nullptr);
        requests.clear();
    }
    // Renders every frame in order; returns how many copies MakeWritable made.
    std::uint64_t render(const std::string& text)
    {
        const PClip clip = session.evaluate(parseScript(text, "s.om")).AsClip();
        const std::uint64_t before = session.env().framesCopied();
        for (int n = 0; n < clip->GetVideoInfo().num_frames; ++n) clip->GetFrame(n, &session.env());
        return session.env().framesCopied() - before;
    }
};

TEST_F(CacheInScriptsTest, AnInPlaceChainCopiesOnlyWhileTheCachesLearn)
{
    const std::uint64_t copies = render("TestPattern(64, 48, 30).om_invert().om_binarize().om_invert(U=3)");
    EXPECT_LE(copies, 3u * CachedClip::capacity);
}

// The sources hand a cache that keeps frames frames they hold themselves.
TEST_F(CacheInScriptsTest, AFrameThatTwoFiltersReadIsCopiedBeforeItIsChanged)
{
    for (const char* source : {"TestPattern(64, 48, 30)", "BlankClip(64, 48, 30, y=100)"}) {
        const std::string text = std::string("a = ") + source + "\nStackHorizontal(a, a.om_invert())";
        EXPECT_EQ(render(text), 30u) << source;
        const PClip clip = session.evaluate(parseScript(text, "s.om")).AsClip();
        for (int n : {3, 4, 20}) {
            const test::PlaneImage y = test::planeOf(clip->GetFrame(n, &session.env()), 0);
            for (int x = 0; x < 64; ++x) ASSERT_EQ(y.at(x, 20) + y.at(64 + x, 20), 255) << source << " " << n << " " << x;
        }
    }
}

// Both binarize calls write in place; the second finds the frame given away to it.
TEST_F(CacheInScriptsTest, TheSecondOfTwoInPlaceReadersWritesWithoutACopy)
{
    const std::string shared = "e = TestPattern(64, 48, 30).om_expand()\n"
                               "om_logic(e.om_binarize(threshold=200), e.om_binarize(threshold=60), mode=\"max\")";
    const std::string separate = "om_logic(TestPattern(64, 48, 30).om_expand().om_binarize(threshold=200), "
                                 "TestPattern(64, 48, 30).om_expand().om_binarize(threshold=60), mode=\"max\")";
    const std::uint64_t copies = render(shared);
    // Two a frame until the cache has seen two frames dropped after two requests each.
    EXPECT_LE(copies, 30u + 3 * CachedClip::capacity) << "one copy a frame, besides the caches' learning";
    EXPECT_GE(copies, 30u) << "the first binarize must copy the frame the second reads";
    const PClip a = session.evaluate(parseScript(shared, "s.om")).AsClip();
    const PClip b = session.evaluate(parseScript(separate, "s.om")).AsClip();
    for (int n = 0; n < 30; ++n)
        for (int p = 0; p < 3; ++p)
            ASSERT_EQ(test::planeOf(a->GetFrame(n, &session.env()), p), test::planeOf(b->GetFrame(n, &session.env()), p))
                << n << " " << p;
}

TEST_F(CacheInScriptsTest, MotionReadsEverySourceFrameOnce)
{
    if (!session.env().find("om_motion")) GTEST_SKIP() << "om_motion is not registered yet";
    render("TestPattern(64, 48, 30).Counted().om_motion()");
    ASSERT_EQ(requests.size(), 30u);
    for (const auto& [n, count] : requests) EXPECT_EQ(count, 1) << n;
}

} // namespace
} // namespace om::server

namespace om::server {
namespace {

// The copies of a script made for other threads follow what the first one learnt.
TEST_F(CacheInScriptsTest, ACopyOfAScriptStartsWithWhatItsCachesLearnt)
{
    const std::string text = "TestPattern(64, 48, 30).om_invert().om_binarize().om_invert(U=3)";
    const std::uint64_t first = render(text);
    EXPECT_GT(first, 0u) << "the first graph copies while its caches learn";
    EXPECT_EQ(render(text), 0u) << "a copy passes frames through from the start";
    EXPECT_GT(render(text + "\n"), 0u) << "another script learns for itself";
}

TEST_F(CacheInScriptsTest, ACopyOfAScriptKeepsFramesWhereTheFirstDid)
{
    if (!session.env().find("om_motion")) GTEST_SKIP() << "om_motion is not registered yet";
    const std::string text = "TestPattern(64, 48, 30).Counted().om_motion()";
    const PClip first = session.evaluate(parseScript(text, "s.om")).AsClip();
    const PClip copy = session.evaluate(parseScript(text, "s.om")).AsClip();
    for (int n = 0; n < 3; ++n) first->GetFrame(n, &session.env());
    requests.clear();
    for (int n = 10; n < 20; ++n) {
        const test::PlaneImage a = test::planeOf(copy->GetFrame(n, &session.env()), 0);
        const test::PlaneImage b = test::planeOf(first->GetFrame(n, &session.env()), 0);
        ASSERT_EQ(a.samples, b.samples) << n;
    }
    // 9 and each frame of 10-19 once per graph: the copy never produced one twice.
    for (int n = 10; n < 20; ++n) EXPECT_EQ(requests[n], 2) << n;
    EXPECT_LE(requests[9], 2);
}

} // namespace
} // namespace om::server
