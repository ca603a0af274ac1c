// om_merge end to end through the host, its choice of variants, and every kernel
// variant the processor runs against the blending formula.

#include <gtest/gtest.h>

#include "filters/pointwise/merge.h"
#include "frameserver/env/environment.h"
#include "kernels/cpu_features.h"
#include "kernels/pointwise/merge.h"
#include "tests/support/clips.h"
#include "tests/support/implementations.h"
#include "tests/support/sweep.h"

namespace om {
namespace {

using test::PlaneImage;
using Named = std::vector<std::pair<std::string, AVSValue>>;

// m is the weight of a in 256ths, and 128 rounds to nearest: a 10, b 20, m 64 gives 640 + 3840 +
// 128 = 4608, so 18. The sum stays at or below 255 * 256 + 128 = 65408, so the result always fits
// a byte.
std::uint8_t blend(int a, int b, int m) { return static_cast<std::uint8_t>((a * m + b * (256 - m) + 128) >> 8); }

PClip constantClip(server::Environment& env, int width, int height, std::uint8_t value)
{
    // The value is captured by copy, so the generator does not depend on this function's parameter
    // staying alive.
    return test::makeClip(env, width, height, 1, [value](int, int, int, int) { return value; });
}

// The clips are built from env by their initialisers, so env must stay the first member; it is
// then also destroyed last.
struct MergeTest : ::testing::Test {
    server::Environment env;
    PClip a = test::makeClip(env, 64, 16, 1, [](int, int p, int x, int y) {
        return static_cast<std::uint8_t>((x * 37 + y * 101 + p * 59) ^ (x * y));
    });
    PClip b = test::makeClip(env, 64, 16, 1, [](int, int p, int x, int y) {
        return static_cast<std::uint8_t>(x * 13 + y * 29 + p * 71 + 5);
    });
    // Every mask value, with the extremes in runs, and other values in each plane.
    PClip mask = test::makeClip(env, 64, 16, 1, [](int, int p, int x, int y) {
        // The run of 255 starts at column 56, so it exists in the luma alone: the chroma planes
        // are 32 wide and get the run of zeros and the mixed values. At x 10, y 1 in plane 0 the
        // weight is 50 + 64 = 114.
        return static_cast<std::uint8_t>(x < 8 ? 0 : x >= 56 ? 255 : (x * 5 + y * 64 + p * 17));
    });

    void SetUp() override { test::registerFilter<Merge>(env); }
    // The order of the clips matters: the mask comes third and weights the first clip against the
    // second.
    PVideoFrame run(const PClip& first, const PClip& second, const PClip& m, Named named = {})
    {
        return test::frameOf(env.call("om_merge", {AVSValue(first), AVSValue(second), AVSValue(m)}, named), 0, env);
    }
    PlaneImage source(const PClip& c, int plane) { return test::planeOf(c->GetFrame(0, &env), plane); }
};

TEST_F(MergeTest, MaskValuesZeroFullAndHalf)
{
    struct Case {
        // want is a literal rather than a call of blend(), so these cases check the formula
        // itself. For 0, 1, 128 the sum is 0 + 128 + 128 = 256, which gives 1: an exact half
        // rounds up.
        std::uint8_t a, b, m, want;
    } cases[] = {
        {77, 201, 0, 201},  {255, 0, 0, 0},     {0, 255, 0, 255}, // 0 gives the second clip exactly
        {90, 90, 255, 90},  {255, 0, 255, 254}, {0, 255, 255, 1}, // 255 gives (255 a + b + 128) >> 8
        {200, 100, 128, 150}, {255, 255, 128, 255}, {0, 1, 128, 1},
    };
    // Luma 64 and chroma 32 wide take optimised variants where the processor has them;
    // with the processor arguments off every plane takes the plain one.
    for (bool allowed : {true, false}) {
        for (const Case& c : cases) {
            // Chroma is not blended by default, so both planes are set to 3 to have all three
            // compared.
            Named named{{"U", 3}, {"V", 3}};
            if (!allowed)
                for (const char* flag : {"mmx", "isse", "d3now"}) named.emplace_back(flag, AVSValue(false));
            const PVideoFrame f =
                run(constantClip(env, 64, 8, c.a), constantClip(env, 64, 8, c.b), constantClip(env, 64, 8, c.m), named);
            for (int p = 0; p < 3; ++p)
                for (std::uint8_t v : test::planeOf(f, p).samples)
                    ASSERT_EQ(v, c.want) << int(c.a) << " " << int(c.b) << " " << int(c.m) << " plane " << p;
        }
    }
}

TEST_F(MergeTest, RegionWidthsTwelveSixteenTenGiveTheFormula)
{
    // Widths for the by-four, the by-eight and the plain kernels, on a host with MMX
    // only and on one with every feature.
    struct Case {
        // 12 and 4 are multiples of four but not of eight, 16 and 48 are multiples of eight, and
        // 10 is neither.
        int width;
    } cases[] = {{12}, {16}, {10}, {48}, {4}};
    const int all = HOST_CPU_MMX | HOST_CPU_INTEGER_SSE | HOST_CPU_SSE | HOST_CPU_SSE2 | HOST_CPU_3DNOW |
                    HOST_CPU_3DNOW_EXT;
    for (const Case& c : cases) {
        for (int hostFlags : {static_cast<int>(HOST_CPU_MMX), all}) {
            // Set before the call that creates the filter, so that its choice of variant can see
            // these flags. The override stays in env until the next pass replaces it.
            env.overrideCpuFlags(hostFlags);
            // Called directly instead of through run(), because the filter object is examined
            // before its frame is requested.
            const AVSValue v = env.call("om_merge", {AVSValue(a), AVSValue(b), AVSValue(mask)},
                                        {{"offX", 6}, {"w", c.width}, {"offY", 3}, {"h", 9}});
            // The pointer is borrowed: v holds the clip and has to outlive it. A result that is
            // not a Filter gives null, which the next assertion stops before it is used.
            const auto* filter = dynamic_cast<const Filter*>(v.AsClip().get());
            ASSERT_NE(filter, nullptr);
            // The region must keep the requested width exactly; rounding it to suit a kernel would
            // change which samples are blended.
            ASSERT_EQ(filter->region(0).width, c.width);
            // The bytes are the formula's, whichever variant ran; outside the region
            // the first clip stays.
            const PlaneImage out = test::planeOf(test::frameOf(v, 0, env), 0);
            const PlaneImage pa = source(a, 0), pb = source(b, 0), pm = source(mask, 0);
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x) {
                    // offY 3 and h 9 cover rows 3 to 11. The region starts at column 6, a multiple
                    // of neither four nor eight, so the kernels also have to cope with an offset
                    // start.
                    const bool inside = x >= 6 && x < 6 + c.width && y >= 3 && y < 12;
                    ASSERT_EQ(out.at(x, y), inside ? blend(pa.at(x, y), pb.at(x, y), pm.at(x, y)) : pa.at(x, y))
                        << "width " << c.width << " host " << hostFlags << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(MergeTest, PlaneModes)
{
    // "U" and "V" default to 2: in place, that keeps the first clip's chroma.
    const Signature s = Merge::signature();
    // The common parameters close the signature and begin with "Y", so "U" and "V" are the next
    // two. A parameter added after them, or before "Y" among them, would shift these indices.
    const std::size_t y = s.size() - commonParameterCount;
    EXPECT_EQ(s[y + 1].valueRef().planeMode().code, PlaneModeCode::CopyFirst);
    EXPECT_EQ(s[y + 2].valueRef().planeMode().code, PlaneModeCode::CopyFirst);
    const PVideoFrame byDefault = run(a, b, mask);
    EXPECT_EQ(test::planeOf(byDefault, 1), source(a, 1));
    EXPECT_EQ(test::planeOf(byDefault, 2), source(a, 2));

    // 3 blends a chroma plane under the mask's own chroma; 4 copies the second clip's.
    const PVideoFrame f = run(a, b, mask, {{"Y", 1}, {"U", 3}, {"V", 4}});
    EXPECT_EQ(test::planeOf(f, 0), source(a, 0));
    // The mask is read from its own U plane, whose values differ from its luma, so blending chroma
    // under the luma mask would fail here.
    const PlaneImage u = test::planeOf(f, 1), ua = source(a, 1), ub = source(b, 1), um = source(mask, 1);
    for (int y = 0; y < u.height; ++y)
        for (int x = 0; x < u.width; ++x) ASSERT_EQ(u.at(x, y), blend(ua.at(x, y), ub.at(x, y), um.at(x, y)));
    EXPECT_EQ(test::planeOf(f, 2), source(b, 2));
}

TEST_F(MergeTest, ClipsOfAnotherSizeAreRefused)
{
    const PClip narrow = test::makeClip(env, 32, 16, 1, [](int, int, int, int) { return 0; });
    const PClip shorter = test::makeClip(env, 64, 8, 1, [](int, int, int, int) { return 0; });
    struct Case {
        // Each case has one clip of the wrong size and the others right, so the message must name
        // the offending one.
        std::vector<AVSValue> clips;
        const char* message;
    } cases[] = {
        {{AVSValue(a), AVSValue(shorter), AVSValue(mask)}, "om_merge: the second clip is 64x8"},
        {{AVSValue(a), AVSValue(b), AVSValue(narrow)}, "om_merge: the third clip is 32x16"},
    };
    for (const Case& c : cases) {
        try {
            env.call("om_merge", c.clips);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const AvisynthError& e) {
            // Compares the beginning of the message alone; what follows the size is left open.
            EXPECT_EQ(std::string(e.msg).rfind(c.message, 0), 0u) << e.msg;
        }
    }
}

// ---------------------------------------------------------------- kernels

struct Variant {
    std::string name;
    MergeKernel kernel;
    int widthMultiple;
};

// Each implementation supplies two kernels, and both are listed without a null test, so an
// implementation in mergeTable has to fill both entries.
std::vector<Variant> variants()
{
    std::vector<Variant> out;
    for (const auto& [name, impl] : test::implementations(kernels::mergeTable)) {
        out.push_back({std::string(name) + " by four", impl->byFour.kernel, impl->byFour.widthMultiple});
        out.push_back({std::string(name) + " by eight", impl->byEight.kernel, impl->byEight.widthMultiple});
    }
    return out;
}

TEST(MergeKernels, SweepMatchesTheFormulaAndWritesNothingOutside)
{
    for (const Variant& v : variants()) {
        for (const test::SweepCase& c : test::sweepCases(v.widthMultiple, {10, 12, 16, 716, 720})) {
            test::GuardedPlane dst(c.width, c.height, c.pitch, c.misalign, 21);
            const test::GuardedPlane src(c.width, c.height, c.pitch + 5, (c.misalign + 3) % 8, 22);
            // The three planes have pitches c.pitch, + 5 and + 2, and misalignments shifted by 0,
            // 3 and 6 modulo 8, so no two agree. For a misalignment of 4 they are 4, 7 and 2.
            const test::GuardedPlane m(c.width, c.height, c.pitch + 2, (c.misalign + 6) % 8, 23);
            // Taken before the call: the first operand is overwritten by the result, and the other
            // two are compared afterwards to show that they were left alone.
            const PlaneImage before = dst.image(), second = src.image(), weights = m.image();
            v.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), m.data(), m.pitch(), c.width, c.height, 255);
            ASSERT_TRUE(dst.guardsIntact()) << v.name << " " << c.describe();
            ASSERT_TRUE(src.guardsIntact() && m.guardsIntact()) << v.name << " " << c.describe();
            ASSERT_EQ(src.image(), second) << v.name;
            ASSERT_EQ(m.image(), weights) << v.name;
            const PlaneImage out = dst.image();
            for (std::size_t i = 0; i < out.samples.size(); ++i)
                ASSERT_EQ(out.samples[i], blend(before.samples[i], second.samples[i], weights.samples[i]))
                    << v.name << " " << c.describe() << " sample " << i;
        }
    }
}

TEST(MergeKernels, EveryTripleOfBytes)
{
    // a along the row, b down the rows, one mask value per call.
    const PlaneImage as = test::makePlane(256, 256, [](int x, int) { return static_cast<std::uint8_t>(x); });
    const PlaneImage bs = test::makePlane(256, 256, [](int, int y) { return static_cast<std::uint8_t>(y); });
    for (const Variant& v : variants()) {
        test::GuardedPlane dst(256, 256, 256, 0, 0), src(256, 256, 256, 0, 0), m(256, 256, 256, 0, 0);
        // Loaded once for all weights, since the kernel just reads this plane.
        src.load(bs);
        for (int weight = 0; weight < 256; ++weight) {
            // The previous pass left its result here, so the first operand has to be loaded again
            // for every weight. The 256 passes together cover 16777216 triples per variant.
            dst.load(as);
            m.load(test::makePlane(256, 256, [weight](int, int) { return static_cast<std::uint8_t>(weight); }));
            v.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), m.data(), m.pitch(), 256, 256, 255);
            const PlaneImage out = dst.image();
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    ASSERT_EQ(out.at(x, y), blend(x, y, weight))
                        << v.name << " a " << x << " b " << y << " m " << weight;
        }
    }
}

TEST(MergeKernels, RectanglesAgainstProtectedPages)
{
    using P = test::ProtectedPlane::Placement;
    for (const Variant& v : variants()) {
        for (int width : {4, 12, 24, 64, 76, 136, 720}) {
            if (width % v.widthMultiple) continue;
            for (int height : {1, 3}) {
                // Each of the three planes against the start and the end of its mapping.
                for (int placement = 0; placement < 8; ++placement) {
                    // Bit 0 places the destination, bit 1 the source and bit 2 the mask. Placement
                    // 5, binary 101, puts destination and mask at the end and the source at the
                    // start, so 0 to 7 gives every combination.
                    const auto at = [placement](int bit) { return placement & (1 << bit) ? P::AtEnd : P::AtStart; };
                    test::ProtectedPlane dst(width, height, width, at(0));
                    test::ProtectedPlane src(width, height, width + 8, at(1));
                    test::ProtectedPlane m(width, height, width + 3, at(2));
                    src.fillRandom(6);
                    m.fillRandom(7);
                    // The first and last samples of all three planes are saved before the call, as
                    // the destination's are about to be replaced.
                    const std::uint8_t a0 = dst.data()[0], b0 = src.data()[0], m0 = m.data()[0];
                    // Each plane has its own pitch, so the last sample's index differs. For 12x3
                    // it is 2 * 12 + 11 = 35 in the destination, 51 in the source with pitch 20,
                    // and 41 in the mask with pitch 15.
                    const std::size_t lastDst = static_cast<std::size_t>(height - 1) * width + width - 1;
                    const std::uint8_t a1 = dst.data()[lastDst],
                                       b1 = src.data()[static_cast<std::size_t>(height - 1) * (width + 8) + width - 1],
                                       m1 = m.data()[static_cast<std::size_t>(height - 1) * (width + 3) + width - 1];
                    v.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), m.data(), m.pitch(), width, height, 255);
                    EXPECT_EQ(dst.data()[0], blend(a0, b0, m0)) << v.name << " " << width << "x" << height;
                    EXPECT_EQ(dst.data()[lastDst], blend(a1, b1, m1)) << v.name << " " << width << "x" << height;
                }
            }
        }
    }
}

} // namespace
} // namespace om
