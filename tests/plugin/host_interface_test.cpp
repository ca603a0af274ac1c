// ombrel's side of the plugin binary interface: how frames are counted, released and
// reclaimed, when MakeWritable copies, what values own, how failures are raised, and
// that clip arguments keep their counts whichever way a host releases them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filters/pointwise/invert.h"
#include "framework/create_filter.h"
#include "frameserver/env/environment.h"
#include "plugin/avs25/registry.h"
#include "tests/support/clips.h"

namespace om::server {
namespace {

// Only the pixel type is replaced; the size and the other fields stay as yv12Info sets them, and
// no frame count is passed, so a caller that needs one sets num_frames itself.
VideoInfo format(int width, int height, int pixelType = VideoInfo::CS_YV12)
{
    VideoInfo vi = test::yv12Info(width, height);
    vi.pixel_type = pixelType;
    return vi;
}

TEST(HostFrames, ReleaseDropsTheBufferCountAndThePoolReusesIt)
{
    Environment env;
    const VideoFrameBuffer* first = nullptr;
    {
        PVideoFrame f = env.NewVideoFrame(format(64, 48));
        // A plain pointer adds no count, so it does not disturb the numbers checked below. Reading
        // it after the block works only because the pool keeps a released buffer instead of
        // freeing it.
        first = f->GetFrameBuffer();
        EXPECT_EQ(f->ReferenceCount(), 1);
        EXPECT_EQ(first->ReferenceCount(), 1);
        EXPECT_TRUE(f->IsWritable());
        {
            const PVideoFrame shared = f;
            EXPECT_EQ(f->ReferenceCount(), 2);
            EXPECT_EQ(first->ReferenceCount(), 1) << "a second handle is not a second view";
            EXPECT_FALSE(f->IsWritable());
            // While a second handle exists the write pointer is null, so code that wants to write
            // has to go through MakeWritable first.
            EXPECT_EQ(f->GetWritePtr(PLANAR_Y), nullptr);
        }
        EXPECT_TRUE(f->IsWritable());
        // A frame in use is never handed out again.
        const PVideoFrame other = env.NewVideoFrame(format(64, 48));
        EXPECT_NE(other->GetFrameBuffer(), first);
    }
    EXPECT_EQ(first->ReferenceCount(), 0);
    // Two buffers are free by now, those of f and other, so one more frame of the same size must
    // leave the total unchanged.
    const std::size_t held = env.pool()->bytesHeld();
    const PVideoFrame again = env.NewVideoFrame(format(64, 48));
    EXPECT_EQ(env.pool()->bytesHeld(), held) << "a released frame is reused, nothing new allocated";
}

TEST(HostFrames, PoolStaysNearItsBusiestUseUnderChurn)
{
    Environment env;
    std::vector<PVideoFrame> live;
    for (int i = 0; i < 16; ++i) live.push_back(env.NewVideoFrame(format(64, 48)));
    const std::size_t perFrame = env.pool()->bytesHeld() / 16;
    // The new frame is made before the assignment drops the old one, so 17 buffers are in use for
    // a moment. A fifteenth of 17 is a little over one frame, which the bound below rounds up to
    // two.
    for (int i = 0; i < 2000; ++i) live[static_cast<std::size_t>(i % 16)] = env.NewVideoFrame(format(64, 48));
    // 16 in use, one being replaced: the pool may keep up to a fifteenth more.
    EXPECT_LE(env.pool()->bytesHeld(), perFrame * (17 + 2));
}

TEST(HostFrames, TheFreeBufferHandedOutLastIsReusedFirst)
{
    // A chain of filters making new frames must go back and forth between a few warm
    // buffers; reusing the oldest free one instead walks through every buffer the pool has.
    Environment env;
    std::vector<PVideoFrame> frames;
    std::vector<const VideoFrameBuffer*> buffers;
    for (int i = 0; i < 6; ++i) {
        frames.push_back(env.NewVideoFrame(format(64, 48)));
        buffers.push_back(frames.back()->GetFrameBuffer());
    }
    // Released in another order than they were handed out.
    for (int k : {4, 1, 5, 0}) frames[static_cast<std::size_t>(k)] = nullptr;
    // Buffers 0, 1, 4 and 5 are free, and 2 and 3 are still held. The highest in hand-out order
    // comes first, so 5 and then 4. Going by the last release would give 0 first, and taking the
    // oldest buffer would give 0 and then 1.
    const PVideoFrame a = env.NewVideoFrame(format(64, 48));
    EXPECT_EQ(a->GetFrameBuffer(), buffers[5]);
    const PVideoFrame b = env.NewVideoFrame(format(64, 48));
    EXPECT_EQ(b->GetFrameBuffer(), buffers[4]);
    // Released and asked for again at once: the same buffer, over and over.
    const VideoFrameBuffer* same = nullptr;
    for (int i = 0; i < 4; ++i) {
        // The handle dies at the end of each pass, so its buffer is free again before the next
        // request and is then the one handed out last.
        const PVideoFrame f = env.NewVideoFrame(format(64, 48));
        if (i == 0) same = f->GetFrameBuffer();
        EXPECT_EQ(f->GetFrameBuffer(), same) << i;
    }
}

// YV12 stores V before U and I420 stores U before V. Code that asks for a plane by its id gets the
// right samples in both, while code that assumes an order of offsets does not. The chroma planes
// of a 64x48 frame are 32x24, and each plane starts on an aligned address of its own.
TEST(HostFrames, PlaneOrderFollowsThePixelType)
{
    Environment env;
    const PVideoFrame yv12 = env.NewVideoFrame(format(64, 48, VideoInfo::CS_YV12));
    const PVideoFrame i420 = env.NewVideoFrame(format(64, 48, VideoInfo::CS_I420));
    EXPECT_GT(yv12->GetOffset(PLANAR_U), yv12->GetOffset(PLANAR_V));
    EXPECT_LT(i420->GetOffset(PLANAR_U), i420->GetOffset(PLANAR_V));
    for (const PVideoFrame& f : {yv12, i420}) {
        EXPECT_EQ(f->GetRowSize(PLANAR_U), 32);
        EXPECT_EQ(f->GetHeight(PLANAR_V), 24);
        for (int plane : {PLANAR_Y, PLANAR_U, PLANAR_V})
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f->GetReadPtr(plane)) % frameAlignment, 0u);
    }
}

TEST(HostFrames, NewVideoFrameRefusesWhatItCannotHold)
{
    Environment env;
    const struct {
        VideoInfo vi;
        const char* message;
    } cases[] = {
        {format(64, 48, VideoInfo::CS_YUY2),
         "NewVideoFrame: packed YUY2 is not a format ombrel takes; it takes planar YUV 4:2:0, 4:2:2 or 4:4:4 and "
         "greyscale at 8, 10, 12, 14 or 16 bits, 4:1:1 at 8 bits, or planar RGB at 8 to 16 bits"},
        {format(63, 48), "NewVideoFrame: the size 63x48 does not suit 8-bit 4:2:0 (YV12), which needs an even width and height"},
    };
    for (const auto& c : cases) {
        // The whole text is compared, so a change in the wording of either message has to be made
        // here too. The failure line is reached only when no exception was thrown.
        try {
            env.NewVideoFrame(c.vi);
            ADD_FAILURE() << "made a frame for " << c.message;
        } catch (const AvisynthError& e) {
            EXPECT_STREQ(e.msg, c.message);
        }
    }
}

TEST(HostFrames, MakeWritableCopiesOnlySharedFrames)
{
    Environment env;
    PVideoFrame f = test::makeFrame(env, 16, 8, [](int p, int x, int y) { return p * 50 + x + y; });
    const VideoFrame* alone = f.get();
    // False means that nothing was copied: the handle still points to the same frame, and the
    // counter of copies stays at 0.
    EXPECT_FALSE(env.MakeWritable(&f));
    EXPECT_EQ(f.get(), alone);
    EXPECT_EQ(env.framesCopied(), 0u);

    // The second handle raises the frame's count to 2, which forces the copy. MakeWritable then
    // puts the new frame into f and leaves kept as the only owner of the old one.
    const PVideoFrame kept = f;
    ASSERT_TRUE(env.MakeWritable(&f));
    EXPECT_NE(f.get(), kept.get());
    EXPECT_TRUE(f->IsWritable());
    EXPECT_EQ(kept->ReferenceCount(), 1) << "the caller's old handle was released";
    for (int p = 0; p < 3; ++p) EXPECT_EQ(test::planeOf(f, p), test::planeOf(kept, p));
    // The luma sample at 0,0 was made as 0, so a 200 seen through kept would mean that both frames
    // still share one buffer.
    f->GetWritePtr(PLANAR_Y)[0] = 200;
    EXPECT_EQ(kept->GetReadPtr(PLANAR_Y)[0], 0) << "the copy is not a view of the original";
    EXPECT_EQ(env.framesCopied(), 1u);

    // A frame alone whose buffer another view shares is not writable either.
    PVideoFrame whole = env.NewVideoFrame(format(16, 8));
    // The view is a frame with a count of its own, so the count of whole stays 1. Only the count
    // of the buffer shows the sharing, and IsWritable has to look at both.
    const PVideoFrame view = env.Subframe(whole, 0, whole->GetPitch(), 8, 4);
    EXPECT_EQ(whole->ReferenceCount(), 1);
    EXPECT_FALSE(whole->IsWritable());
    EXPECT_TRUE(env.MakeWritable(&whole));
}

TEST(HostFrames, SubframesShareSamplesAndStayInsideTheBuffer)
{
    Environment env;
    PVideoFrame f = test::makeFrame(env, 16, 8, [](int p, int x, int y) { return p * 60 + x + 16 * y; });
    // The luma offset is two rows and 4 bytes, so the first sample is 4 + 16 * 2 = 36. U starts 2
    // bytes in, which gives 60 + 2, and V one row and 1 byte in, which gives 120 + 1 + 16. A luma
    // row of 8 bytes makes a chroma row of 4.
    const PVideoFrame part = env.SubframePlanar(f, f->GetPitch() * 2 + 4, f->GetPitch(), 8, 4, 2,
                                                f->GetPitch(PLANAR_U) + 1, f->GetPitch(PLANAR_U));
    EXPECT_EQ(part->GetFrameBuffer(), f->GetFrameBuffer());
    EXPECT_EQ(part->GetReadPtr(PLANAR_Y)[0], 4 + 32);
    EXPECT_EQ(part->GetReadPtr(PLANAR_U)[0], 60 + 2);
    EXPECT_EQ(part->GetReadPtr(PLANAR_V)[0], 120 + 1 + 16);
    EXPECT_EQ(part->GetRowSize(PLANAR_U), 4);
    const PVideoFrame lumaOnly = env.Subframe(f, 0, f->GetPitch(), 16, 8);
    EXPECT_EQ(lumaOnly->GetRowSize(PLANAR_U), 0);
    const int size = f->GetFrameBuffer()->GetDataSize();
    // A row of 8 bytes that starts 4 bytes before the end of the buffer would run past it, so the
    // view is refused when it is made and not when it is read. A negative height is refused as
    // well.
    EXPECT_THROW(env.Subframe(f, size - 4, 16, 8, 1), AvisynthError);
    EXPECT_THROW(env.Subframe(f, 0, f->GetPitch(), 16, -1), AvisynthError);
}

TEST(HostValues, CountClipsOnlyAndPointAtEverythingElse)
{
    Environment env;
    const PClip clip = test::makeClip(env, 16, 8, 1, [](int, int, int, int) { return 0; });
    // The count is measured and not assumed to be 1, so the checks below hold whatever references
    // the clip starts with.
    const long base = clip->ReferenceCount();
    {
        const AVSValue v(clip);
        AVSValue copy = v;
        EXPECT_EQ(clip->ReferenceCount(), base + 2);
        // Assigning a number over a clip has to release the clip first; otherwise the count would
        // stay at base + 2 and the clip would never be freed.
        copy = AVSValue(3);
        EXPECT_EQ(clip->ReferenceCount(), base + 1);
        copy = v;
        AVSValue& same = copy; // self-assignment must neither release nor add a count
        copy = same;
        EXPECT_EQ(clip->ReferenceCount(), base + 2);
        // Passed by value: the copy's count is dropped again after the call.
        auto byValue = [&clip](AVSValue a) { return a.IsClip() ? clip->ReferenceCount() : -1; };
        EXPECT_EQ(byValue(v), base + 3);
        EXPECT_EQ(clip->ReferenceCount(), base + 2);
    }
    EXPECT_EQ(clip->ReferenceCount(), base);

    const char text[] = "kept by its maker";
    const AVSValue s(text);
    // Two char pointers are compared by address here, not by content. A value only points at its
    // text, so the text has to outlive the value.
    EXPECT_EQ(s.AsString(), text) << "strings are not copied";
    // The clip in elements[0] holds one count, which is why base + 1 is expected from here on. An
    // array value points at these elements, so they have to outlive it.
    const AVSValue elements[2] = {AVSValue(clip), AVSValue(2.5)};
    {
        const AVSValue array(elements, 2);
        const AVSValue copy = array;
        EXPECT_EQ(&copy[0], &elements[0]) << "arrays are not copied";
        EXPECT_EQ(clip->ReferenceCount(), base + 1) << "nor are their clips counted again";
        EXPECT_EQ(&array[2], &array) << "past the end the value is the array itself";
        EXPECT_EQ(array.ArraySize(), 2);
    }
    EXPECT_EQ(clip->ReferenceCount(), base + 1) << "dropping an array leaves its elements alone";
    EXPECT_EQ(AVSValue(7).ArraySize(), 1);
    EXPECT_TRUE(AVSValue(7).IsFloat()) << "an integer given for a float";
    EXPECT_EQ(AVSValue(7).AsFloat(), 7.0f);
    // Values cross the binary interface by their layout, so their size must not change: two
    // pointers, which is 16 bytes where a pointer has 8.
    EXPECT_EQ(sizeof(AVSValue), 2 * sizeof(void*));
}

TEST(HostEnvironment, StringsAndErrorsLiveInTheStore)
{
    Environment env;
    const char source[] = "abcdef";
    EXPECT_STREQ(env.SaveString(source), "abcdef");
    // A length of 3 takes the first three characters, and a negative length other than the default
    // gives an empty string here.
    EXPECT_STREQ(env.SaveString(source, 3), "abc");
    EXPECT_STREQ(env.SaveString(source, -2), "");
    EXPECT_NE(env.SaveString(source), source);
    EXPECT_STREQ(env.Sprintf("%s=%d", "n", 5), "n=5");

    const char* message = nullptr;
    try {
        // The text is passed as an argument of %s, so its own percent signs must come out
        // unchanged. If it were formatted a second time, %d would ask for an argument that is not
        // there.
        env.ThrowError("%s", "100% of it: %d");
    } catch (const AvisynthError& e) {
        // Only the pointer is kept. The exception object is gone after the handler, so the text
        // has to live in the environment's store.
        message = e.msg;
    }
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "100% of it: %d") << "alive after the throw, as long as the environment";
    EXPECT_THROW(env.BitBlt(nullptr, 0, nullptr, 0, -1, 1), AvisynthError);
    EXPECT_NO_THROW(env.CheckVersion(hostInterfaceVersion));
    EXPECT_THROW(env.CheckVersion(hostInterfaceVersion + 1), AvisynthError);
}

TEST(HostEnvironment, InvokeAndGetVarThrowNotFound)
{
    Environment env;
    registerFilters(&env);
    EXPECT_THROW(env.Invoke("om_nothing", AVSValue()), IScriptEnvironment::NotFound);
    EXPECT_THROW(env.GetVar("nothing"), IScriptEnvironment::NotFound);
    EXPECT_FALSE(env.FunctionExists("om_nothing"));
    EXPECT_TRUE(env.FunctionExists("om_invert"));

    // Luma runs from 0 to 15, so an inverted plane, 255 down to 240, could not be mistaken for one
    // left alone.
    const PClip clip = test::makeClip(env, 16, 8, 1, [](int, int, int x, int) { return x; });
    const AVSValue args[2] = {AVSValue(clip), AVSValue(1)};
    // A null name marks a positional argument; the second value is given to the parameter Y.
    const char* const names[2] = {nullptr, "Y"};
    const AVSValue left = env.Invoke("om_invert", AVSValue(args, 2), names);
    EXPECT_EQ(test::planeOf(test::frameOf(left, 0, env), 0), test::planeOf(clip->GetFrame(0, &env), 0))
        << "Y=1 leaves luma";
    // Arguments that fit no parameter list are no function to call.
    EXPECT_THROW(env.Invoke("om_invert", AVSValue(3)), IScriptEnvironment::NotFound);

    // SetVar returns true when it makes a variable and false when it overwrites one. After
    // PushContext the name is new again, so 6 hides the 5, and PopContext brings the 5 back.
    EXPECT_TRUE(env.SetVar("x", AVSValue(4)));
    EXPECT_FALSE(env.SetVar("x", AVSValue(5)));
    env.PushContext();
    env.SetVar("x", AVSValue(6));
    EXPECT_EQ(env.GetVar("x").AsInt(), 6);
    env.PopContext();
    EXPECT_EQ(env.GetVar("x").AsInt(), 5);
    EXPECT_EQ(env.GetVarDef("y", AVSValue(9)).AsInt(), 9);
    // A value made from a char pointer does not copy the text, so SetGlobalVar has to. Without
    // that copy, the assignment below would change the stored variable or leave it pointing at
    // freed memory.
    std::string temporary = "copied";
    env.SetGlobalVar("s", AVSValue(temporary.c_str()));
    temporary = "changed";
    EXPECT_STREQ(env.GetVar("s").AsString(), "copied");
}

TEST(HostEnvironment, AtExitRunsLastFirstWhenTheEnvironmentGoes)
{
    // The vector is declared outside the block because the callbacks run while the environment is
    // destroyed. They capture nothing and reach it through the pointer given to AtExit.
    std::vector<int> calls;
    {
        Environment env;
        env.AtExit([](void* d, IScriptEnvironment*) { static_cast<std::vector<int>*>(d)->push_back(1); }, &calls);
        env.AtExit([](void* d, IScriptEnvironment*) { static_cast<std::vector<int>*>(d)->push_back(2); }, &calls);
        EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(calls, (std::vector<int>{2, 1}));
}

// A host that releases every clip argument once more after a creation call returns,
// as the one described in docs/host-interface.md does.
class OverReleasingHost : public Environment {
public:
    // A non-null answer to this one key is how the host is recognised:
    // hostOverReleasesClipArguments is true for this class and false for the plain environment,
    // which answers null.
    void* OM_CC ManageCache(int key, void*) override
    {
        return key == HOST_CACHE_KEY_IS_25_VIEW ? reinterpret_cast<void*>(1) : nullptr;
    }
    AVSValue create(const char* function, const std::vector<AVSValue>& clips)
    {
        const AVSValue result = call(function, clips);
        // Adopt takes over a count without adding one, so the temporary handle releases one count
        // too many for each clip argument as it dies. The loop comes after the call, so it is
        // skipped when the call throws.
        for (const AVSValue& c : clips) static_cast<void>(PClip::Adopt(c.AsClip().get()));
        return result;
    }
};

TEST(HostInterface, ClipArgumentsKeepTheirCountsInEitherHost)
{
    Environment ombrel;
    registerFilters(&ombrel);
    EXPECT_EQ(ombrel.ManageCache(HOST_CACHE_KEY_IS_25_VIEW, nullptr), nullptr);
    EXPECT_FALSE(hostOverReleasesClipArguments(&ombrel)) << "ombrel counts correctly: no compensation";
    const PClip source = test::makeClip(ombrel, 16, 8, 1, [](int, int, int, int) { return 9; });
    const long base = source->ReferenceCount();
    {
        // The same clip is given twice, and the filter holds one reference for each argument. The
        // temporary values of the call are gone by the time the count is read.
        const AVSValue filter = ombrel.call("om_logic", {AVSValue(source), AVSValue(source)});
        EXPECT_EQ(source->ReferenceCount(), base + 2) << "the filter's own references only";
    }
    EXPECT_EQ(source->ReferenceCount(), base);

    OverReleasingHost defective;
    registerFilters(&defective);
    ASSERT_TRUE(hostOverReleasesClipArguments(&defective));
    const PClip clip = test::makeClip(defective, 16, 8, 1, [](int, int, int, int) { return 9; });
    const long start = clip->ReferenceCount();
    {
        // The filter's two references and two extra ones given away make start + 4, and the host's
        // two extra releases bring it back to start + 2. Without the compensation the count would
        // be start, and destroying the filter would take references that belong to others.
        const AVSValue filter = defective.create("om_logic", {AVSValue(clip), AVSValue(clip)});
        EXPECT_EQ(clip->ReferenceCount(), start + 2) << "one count given away per argument, taken back by the host";
        EXPECT_EQ(test::planeOf(test::frameOf(filter, 0, defective), 0).at(0, 0), 9);
    }
    EXPECT_EQ(clip->ReferenceCount(), start);
    // A creation that fails gives nothing away: the host releases nothing after a throw.
    VideoInfo odd = test::yv12Info(15, 8, 1);
    // NewVideoFrame refuses an odd width for 4:2:0, so a clip that declares 15 is built around a
    // frame of 16. The filter judges the declared format and never needs the frame.
    const PClip refused(new MemoryClip(odd, {defective.NewVideoFrame(test::yv12Info(16, 8))}));
    EXPECT_THROW(defective.call("om_invert", {AVSValue(refused)}), AvisynthError);
    EXPECT_EQ(refused->ReferenceCount(), 1);
}

TEST(HostInterface, FiltersTakeI420AsWellAsYV12)
{
    Environment env;
    registerFilters(&env);
    // The largest sample is 2 * 70 + 3 * 7 + 3 = 164, in the last plane, so nothing wraps and the
    // three planes start at 0, 70 and 140.
    const auto sample = [](int p, int x, int y) { return static_cast<std::uint8_t>(p * 70 + 3 * x + y); };
    const PVideoFrame yv12 = test::makeFrame(env, 16, 8, sample);
    PVideoFrame i420 = env.NewVideoFrame(format(16, 8, VideoInfo::CS_I420));
    for (int p = 0; p < 3; ++p) {
        const int id = p == 0 ? PLANAR_Y : p == 1 ? PLANAR_U : PLANAR_V;
        // Planes are matched by id because their order in memory differs, and copied row by row
        // because the two frames need not have the same pitch.
        for (int y = 0; y < yv12->GetHeight(id); ++y)
            std::memcpy(i420->GetWritePtr(id) + y * i420->GetPitch(id), yv12->GetReadPtr(id) + y * yv12->GetPitch(id),
                        static_cast<std::size_t>(yv12->GetRowSize(id)));
    }
    VideoInfo i420Info = format(16, 8, VideoInfo::CS_I420);
    i420Info.num_frames = 1;
    const PClip a(new MemoryClip(test::yv12Info(16, 8, 1), {yv12}));
    const PClip b(new MemoryClip(i420Info, {i420}));
    const std::vector<std::pair<std::string, AVSValue>> all{{"U", AVSValue(3)}, {"V", AVSValue(3)}};
    const PVideoFrame fromYv12 = test::frameOf(env.call("om_invert", {AVSValue(a)}, all), 0, env);
    const PVideoFrame fromI420 = test::frameOf(env.call("om_invert", {AVSValue(b)}, all), 0, env);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(test::planeOf(fromI420, p), test::planeOf(fromYv12, p)) << "plane " << p;
    // The first U sample is 70, which gives 185. With U and V mixed up it would be 255 - 140 =
    // 115.
    EXPECT_EQ(test::planeOf(fromI420, 1).at(0, 0), 255 - 70);
    // Two clips that differ only in chroma order are the same format to a filter.
    EXPECT_NO_THROW(env.call("om_logic", {AVSValue(a), AVSValue(b)}));
}

} // namespace
} // namespace om::server
