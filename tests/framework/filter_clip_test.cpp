// The Filter base (regions, plane modes) and FilterClip (frame layouts, errors,
// clip checks), with small probe filters.

#include <gtest/gtest.h>

#include <cstring>

#include "filters/pointwise/invert.h"
#include "framework/create_filter.h"
#include "frameserver/env/environment.h"
#include "tests/support/clips.h"

namespace om {
namespace {

using test::PlaneImage;

// Writes 1 + plane index into every sample of its region, or fails with an error.
template <FrameLayout Layout>
class Probe : public PlaneFilter<Probe<Layout>> {
public:
    static constexpr const char* scriptName = "om_probe";
    static constexpr FrameLayout layout = Layout;
    static Signature signature()
    {
        Signature s{positionalClip()};
        if (Layout.usesClip(1)) s.push_back(positionalClip());
        if (Layout.usesClip(2)) s.push_back(positionalClip());
        s.emplace_back(ParamValue::ofString(""), "error");
        appendCommonParameters(s);
        return s;
    }
    explicit Probe(const Parameters& p) : PlaneFilter<Probe<Layout>>(p)
    {
        if (!p.get("error").stringValue().empty()) this->setError(p.get("error").stringValue());
    }
    void processPlane(int plane, const Plane& d, const SourcePlane&, const SourcePlane&, const SourcePlane&,
                      std::int32_t width, std::int32_t height)
    {
        fillPlain(d.pointer, d.pitch, width, height, static_cast<std::uint16_t>(1 + plane));
    }
};

using InPlaceProbe = Probe<layouts::inPlaceOneClip>;
using TwoClipProbe = Probe<layouts::inPlaceTwoClips>;
using NewFrameProbe = Probe<layouts::newFrameOneClip>;

struct FilterClipTest : ::testing::Test {
    server::Environment env;
    // Clip a: sample = 10 + plane; clip b: 200 + plane.
    PClip a = test::makeClip(env, 64, 48, 4, [](int, int p, int, int) { return 10 + p; });
    PClip b = test::makeClip(env, 64, 48, 4, [](int, int p, int, int) { return 200 + p; });

    void SetUp() override
    {
        test::registerFilter<Invert>(env);
        env.AddFunction("probe_inplace", hostParamString(InPlaceProbe::signature()).c_str(),
                        &createFilter<InPlaceProbe>, nullptr);
        env.AddFunction("probe_two", hostParamString(TwoClipProbe::signature()).c_str(),
                        &createFilter<TwoClipProbe>, nullptr);
        env.AddFunction("probe_new", hostParamString(NewFrameProbe::signature()).c_str(),
                        &createFilter<NewFrameProbe>, nullptr);
    }
    PVideoFrame frame(const char* f, std::vector<AVSValue> clips,
                      std::vector<std::pair<std::string, AVSValue>> named = {})
    {
        return test::frameOf(env.call(f, clips, named), 0, env);
    }
};

// The rectangle [x0, x0 + w) x [y0, y0 + h) holds `inside`, the rest `outside`.
void expectRect(const PlaneImage& p, int x0, int y0, int w, int h, int inside, int outside)
{
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const bool in = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            ASSERT_EQ(p.at(x, y), in ? inside : outside) << "at " << x << "," << y;
        }
}

TEST_F(FilterClipTest, RegionClampingAndChromaRegion)
{
    struct Case {
        int offX, w, offY, h;
        Region luma, chroma;
    } cases[] = {
        {-4, -1, 0, -1, {0, 0, 64, 48}, {0, 0, 32, 24}},
        {65, 8, 0, 8, {0, 0, 8, 8}, {0, 0, 4, 4}},
        {64, -1, 0, -1, {64, 0, 0, 48}, {32, 0, 0, 24}}, // the edge itself stays: an empty region
        {3, 5, 0, 0, {3, 0, 5, 0}, {1, 0, 3, 0}},
        {4, 4, 2, 4, {4, 2, 4, 4}, {2, 1, 2, 2}},
        // A positive offset with the default size reaches past the edge: cut there.
        {8, -1, 40, -1, {8, 40, 56, 8}, {4, 20, 28, 4}},
        {60, 100, 47, 9, {60, 47, 4, 1}, {30, 23, 2, 1}},
    };
    for (const Case& c : cases) {
        const AVSValue v = env.call("probe_inplace", {AVSValue(a)},
                                    {{"offX", c.offX}, {"w", c.w}, {"offY", c.offY}, {"h", c.h}});
        const auto* f = dynamic_cast<const Filter*>(v.AsClip().get());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->region(0), c.luma) << c.offX << " " << c.w;
        EXPECT_EQ(f->region(1), c.chroma) << c.offX << " " << c.w;
        EXPECT_EQ(f->region(2), c.chroma);
    }
}

TEST_F(FilterClipTest, FillWritesOnlyTheRegion)
{
    const PVideoFrame f = frame("om_invert", {AVSValue(a)},
                                {{"Y", -128}, {"offX", 8}, {"offY", 8}, {"w", 16}, {"h", 16}, {"U", 0}});
    expectRect(test::planeOf(f, 0), 8, 8, 16, 16, 128, 10);
    expectRect(test::planeOf(f, 1), 4, 4, 8, 8, 0, 11);
    expectRect(test::planeOf(f, 2), 0, 0, 0, 0, 0, 12);
    // The source clip's frame is untouched: the filter wrote into a copy.
    EXPECT_EQ(test::planeOf(a->GetFrame(0, &env), 0).at(8, 8), 10);
}

TEST_F(FilterClipTest, ZeroWidthRegionWritesNothing)
{
    const PVideoFrame f = frame("probe_inplace", {AVSValue(a)}, {{"w", 0}, {"U", 3}, {"V", -9}});
    for (int p = 0; p < 3; ++p) expectRect(test::planeOf(f, p), 0, 0, 0, 0, 0, 10 + p);
}

TEST_F(FilterClipTest, InPlaceModesAfterRewrite)
{
    // In place, 2 keeps the first clip's plane, 4 copies the second clip's, 1 leaves it.
    const PVideoFrame f = frame("probe_two", {AVSValue(a), AVSValue(b)}, {{"Y", 2}, {"U", 4}, {"V", 3}});
    expectRect(test::planeOf(f, 0), 0, 0, 0, 0, 0, 10);
    expectRect(test::planeOf(f, 1), 0, 0, 0, 0, 0, 201);
    expectRect(test::planeOf(f, 2), 0, 0, 0, 0, 0, 3);
    // With one clip in place there is no second source: 4 leaves the plane.
    const PVideoFrame g = frame("probe_inplace", {AVSValue(a)}, {{"Y", 4}, {"U", 2}});
    expectRect(test::planeOf(g, 0), 0, 0, 0, 0, 0, 10);
    expectRect(test::planeOf(g, 1), 0, 0, 0, 0, 0, 11);
}

TEST_F(FilterClipTest, NewFrameModes)
{
    // 2 copies the source into the new frame; 4 has no source here and leaves the plane
    // as the host allocated it; the processed plane is written.
    const AVSValue clip = env.call("probe_new", {AVSValue(a)}, {{"Y", 2}, {"U", 4}, {"V", 3}});
    const PVideoFrame f = test::frameOf(clip, 0, env);
    expectRect(test::planeOf(f, 0), 0, 0, 0, 0, 0, 10);
    expectRect(test::planeOf(f, 2), 0, 0, 0, 0, 0, 3);
    const auto* fc = dynamic_cast<const Filter*>(clip.AsClip().get());
    EXPECT_EQ(fc->mode(1).code, PlaneModeCode::Leave);
}

// A host hands out new frames holding whatever was there before: here the next one is
// full of 0x77. What the filter does not write (a plane left at 1, the samples around
// its region) must still come out as luma 0 and chroma 128, on every host and run.
TEST_F(FilterClipTest, NewFramesKeepNothingOfTheHostsJunk)
{
    const AVSValue clip = env.call("probe_new", {AVSValue(a)},
                                   {{"U", 1}, {"V", 3}, {"offX", 6}, {"offY", 4}, {"w", 20}, {"h", 10}});
    {
        PVideoFrame junk = env.NewVideoFrame(a->GetVideoInfo());
        for (int id : {PLANAR_Y, PLANAR_U, PLANAR_V})
            std::memset(junk->GetWritePtr(id), 0x77, static_cast<std::size_t>(junk->GetPitch(id)) * junk->GetHeight(id));
    }
    const PVideoFrame f = test::frameOf(clip, 0, env);
    expectRect(test::planeOf(f, 0), 6, 4, 20, 10, 1, 0);
    expectRect(test::planeOf(f, 1), 0, 0, 0, 0, 0, 128);
    expectRect(test::planeOf(f, 2), 3, 2, 10, 5, 3, 128);
}

TEST_F(FilterClipTest, ClipInterface)
{
    const PClip small = test::makeClip(env, 32, 16, 2, [](int, int, int, int) { return 0; });
    const PClip c = env.call("probe_two", {AVSValue(a), AVSValue(a)}).AsClip();
    EXPECT_EQ(c->GetVersion(), 2);
    EXPECT_EQ(c->GetVideoInfo().width, a->GetVideoInfo().width);
    EXPECT_EQ(c->GetVideoInfo().height, a->GetVideoInfo().height);
    EXPECT_EQ(c->GetVideoInfo().pixel_type, a->GetVideoInfo().pixel_type);
    EXPECT_EQ(c->GetVideoInfo().num_frames, 4);
    // No frame is cached: every request fetches the inputs again.
    auto* mem = static_cast<server::MemoryClip*>(a.get());
    const int before = mem->requests();
    c->GetFrame(1, &env);
    c->GetFrame(1, &env);
    EXPECT_EQ(mem->requests() - before, 4);
    (void)small;
}

TEST_F(FilterClipTest, ErrorTextFailsCreationWithThatMessage)
{
    try {
        env.call("probe_inplace", {AVSValue(a)}, {{"error", AVSValue("probe : 100% wrong")}});
        FAIL() << "no error";
    } catch (const AvisynthError& e) {
        EXPECT_STREQ(e.msg, "probe : 100% wrong");
    }
}

TEST_F(FilterClipTest, RefusesClipsItCannotProcess)
{
    VideoInfo other = test::yv12Info(64, 48, 1);
    other.pixel_type = VideoInfo::CS_YUY2;
    const PClip rgb(new server::MemoryClip(other, {env.NewVideoFrame(test::yv12Info(64, 48))}));
    const PClip odd(new server::MemoryClip(test::yv12Info(63, 48, 1), {env.NewVideoFrame(test::yv12Info(64, 48))}));
    const PClip small = test::makeClip(env, 32, 48, 1, [](int, int, int, int) { return 0; });
    struct Case {
        const char* function;
        std::vector<AVSValue> clips;
        const char* message;
    } cases[] = {
        {"om_invert", {AVSValue(rgb)}, "om_invert: the clip is packed YUY2; it must be 8-bit planar 4:2:0 (YV12 or I420)"},
        {"om_invert", {AVSValue(odd)}, "om_invert: the clip is 63x48; width and height must be even"},
        {"probe_two", {AVSValue(a), AVSValue(small)}, "om_probe: the second clip is 32x48 8-bit 4:2:0 but the first is 64x48"},
        {"probe_two", {AVSValue(a), AVSValue(rgb)}, "om_probe: the second clip is 64x48 packed YUY2 but the first is 64x48 8-bit 4:2:0"},
    };
    for (const Case& c : cases) {
        try {
            env.call(c.function, c.clips);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const AvisynthError& e) {
            EXPECT_EQ(std::string(e.msg).rfind(c.message, 0), 0u) << e.msg;
        }
    }
}

} // namespace
} // namespace om
