// om_logic end to end through the host, its choice of variants, and every kernel
// variant the processor runs against the operation's rule.

#include <gtest/gtest.h>

#include <algorithm>

#include "filters/pointwise/logic.h"
#include "frameserver/env/environment.h"
#include "kernels/pointwise/logic.h"
#include "tests/support/clips.h"
#include "tests/support/implementations.h"
#include "tests/support/sweep.h"

namespace om {
namespace {

using test::PlaneImage;
using kernels::LogicRule;
using enum kernels::LogicRule;

// The rule of an operation; "andn" has two: the plain a AND (NOT b), the optimised
// (NOT a) AND b.
std::uint8_t rule(LogicRule op, bool optimised, std::uint8_t a, std::uint8_t b)
{
    // LogicNotAnd does not arrive here under its own name: variants() hands it over as LogicAndNot
    // with optimised set, so one case covers both forms of "andn".
    switch (op) {
    case LogicAnd: return a & b;
    case LogicOr: return a | b;
    case LogicXor: return a ^ b;
    // The operands widen to int before the complement, and the return narrows the result to a byte
    // again. With a 0x0F and b 0x35 the plain form gives 0x0A and the optimised one 0x30.
    case LogicAndNot: return optimised ? (~a & b) : (a & ~b);
    case LogicMin: return std::min(a, b);
    case LogicMax: return std::max(a, b);
    default: return 0;
    }
}

struct ModeName {
    const char* keyword;
    LogicRule op;
};
// "andn" is listed once, as LogicAndNot. Which of its two forms to expect depends on the plane's
// width and the processor, so the tests work that out separately with optimisedFor().
constexpr ModeName modeNames[] = {{"and", LogicAnd}, {"andn", LogicAndNot}, {"or", LogicOr},
                                  {"xor", LogicXor}, {"min", LogicMin},     {"max", LogicMax}};

using Named = std::vector<std::pair<std::string, AVSValue>>;

// GoogleTest builds a new fixture for each test, so no test sees another's environment. env has to
// stay declared before the clips: their initialisers use it, and members are destroyed in reverse
// order, so it outlives them.
struct LogicTest : ::testing::Test {
    server::Environment env;
    // The sum is cut to a byte, and the p term gives each plane its own values, so a result taken
    // from the wrong plane shows up. At x 3, y 2 in plane 0: 111 + 202 = 313, 313 ^ 6 = 319,
    // stored as 63.
    PClip a = test::makeClip(env, 64, 16, 1, [](int, int p, int x, int y) {
        return static_cast<std::uint8_t>((x * 37 + y * 101 + p * 59) ^ (x * y));
    });
    // At the origin of the luma this clip holds 5 where the first holds 0, so "or" and "max" have
    // at least one sample to change there.
    PClip b = test::makeClip(env, 64, 16, 1, [](int, int p, int x, int y) {
        return static_cast<std::uint8_t>(x * 13 + y * 29 + p * 71 + 5);
    });

    void SetUp() override
    {
        // The filter has to be registered before run() can call it by its script name.
        test::registerFilter<Logic>(env);
    }
    // Passes the clips by position and everything else by name, then asks for frame 0, so errors
    // raised at creation and at rendering both surface here.
    PVideoFrame run(const PClip& first, const PClip& second, Named named)
    {
        return test::frameOf(env.call("om_logic", {AVSValue(first), AVSValue(second)}, named), 0, env);
    }
    PlaneImage source(const PClip& c, int plane) { return test::planeOf(c->GetFrame(0, &env), plane); }
    // Whether the host's processor lets a region of this width take the optimised
    // kernels' rule (on every architecture: where no vector code is built, the plain
    // implementation of that rule runs).
    bool optimisedFor(int width, bool allowed = true)
    {
        // The multiple of 8 is tested on the region's width in the plane at hand, not on the
        // clip's: 40 passes, while 20 leaves 4 and falls to the plain rule.
        return allowed && (env.GetCPUFlags() & HOST_CPU_MMX) && width % 8 == 0;
    }
};

TEST_F(LogicTest, EveryModeCombinesTheRegionOnly)
{
    // Luma region 40 wide (a multiple of 8), chroma region 20 wide (not one): with
    // "andn" the two can follow different rules.
    const Named region{{"U", 3}, {"V", 3}, {"offX", 8}, {"w", 40}, {"offY", 2}, {"h", 10}};
    // Each mode runs twice, with the processor arguments left at their defaults and with all three
    // off; the second pass must give the plain rule in every plane.
    for (const ModeName& m : modeNames) {
        for (bool allowed : {true, false}) {
            Named named = region;
            named.emplace_back("mode", AVSValue(m.keyword));
            if (!allowed)
                for (const char* flag : {"mmx", "isse", "d3now"}) named.emplace_back(flag, AVSValue(false));
            const PVideoFrame f = run(a, b, named);
            for (int p = 0; p < 3; ++p) {
                const PlaneImage out = test::planeOf(f, p), pa = source(a, p), pb = source(b, p);
                // The region is given in luma samples, and 4:2:0 chroma has half of them each way:
                // offset 8,2 becomes 4,1 and size 40x10 becomes 20x5.
                const int x0 = p ? 4 : 8, y0 = p ? 1 : 2, w = p ? 20 : 40, h = p ? 5 : 10;
                const bool optimised = optimisedFor(w, allowed);
                for (int y = 0; y < out.height; ++y)
                    for (int x = 0; x < out.width; ++x) {
                        // The bounds are half-open: in the luma, columns 8 to 47 and rows 2 to 11
                        // are inside. Samples beyond them must still be the first clip's.
                        const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
                        const std::uint8_t want =
                            inside ? rule(m.op, optimised, pa.at(x, y), pb.at(x, y)) : pa.at(x, y);
                        ASSERT_EQ(out.at(x, y), want) << m.keyword << " allowed " << allowed << " plane " << p
                                                      << " at " << x << "," << y;
                    }
            }
        }
    }
}

TEST_F(LogicTest, XorWithItselfGivesZeroAndAnEmptyRegionChangesNothing)
{
    // One clip serves as both inputs, so v ^ v must be 0 for every byte, whichever variant runs.
    // "U" and "V" are set to 3 because chroma is not combined by default.
    const PVideoFrame f = run(a, a, {{"mode", AVSValue("xor")}, {"U", 3}, {"V", 3}});
    for (int p = 0; p < 3; ++p)
        for (std::uint8_t v : test::planeOf(f, p).samples) ASSERT_EQ(v, 0) << "plane " << p;
    // A width of 0 is accepted as an empty region rather than refused. With "or", any sample
    // processed by mistake could gain bits from the second clip, and the comparison with the first
    // would fail.
    const PVideoFrame g = run(a, b, {{"mode", AVSValue("or")}, {"U", 3}, {"V", 3}, {"w", 0}});
    for (int p = 0; p < 3; ++p) EXPECT_EQ(test::planeOf(g, p), source(a, p)) << "plane " << p;
}

TEST_F(LogicTest, AndnFollowsTheVariantOfEachPlane)
{
    // 0xF0 andn 0x3C: 0xC0 by the plain rule, 0x0C by the optimised one.
    struct Case {
        // The region widths are written out for each case instead of being computed, so the
        // expectation does not depend on the filter's own arithmetic. A "w" of 716 leaves 4 over
        // from a multiple of 8, and its chroma 358 leaves 6, so both planes go plain.
        int clipWidth;
        Named named;
        int lumaWidth, chromaWidth; // of the regions
        bool allowed;               // optimised variants allowed by the arguments
    } cases[] = {
        {720, {}, 720, 360, true},
        {720, {{"w", 716}}, 716, 358, true},
        {360, {}, 360, 180, true}, // luma optimised, chroma plain in the same frame
        {720, {{"mmx", false}, {"isse", false}, {"d3now", false}}, 720, 360, false},
    };
    for (const Case& c : cases) {
        // Constant planes make every output byte tell which rule produced it.
        const PClip fa = test::makeClip(env, c.clipWidth, 8, 1, [](int, int, int, int) { return 0xF0; });
        const PClip fb = test::makeClip(env, c.clipWidth, 8, 1, [](int, int, int, int) { return 0x3C; });
        Named named = c.named;
        // The arguments common to all cases are appended here, so that the table lists just what
        // differs.
        named.insert(named.end(), {{"mode", AVSValue("andn")}, {"U", 3}, {"V", 3}});
        const PVideoFrame f = run(fa, fb, named);
        for (int p = 0; p < 3; ++p) {
            const int width = p ? c.chromaWidth : c.lumaWidth;
            // Chosen per plane: for the 360 wide clip on a processor with MMX, the luma expects
            // 0x0C, but the chroma, 180 wide with 4 left over, expects 0xC0.
            const int want = optimisedFor(width, c.allowed) ? 0x0C : 0xC0;
            const PlaneImage out = test::planeOf(f, p);
            // Columns from width onwards lie outside the region and keep 0xF0. In the 716 case
            // those are the last four of the luma and the last two of each chroma plane.
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x)
                    ASSERT_EQ(out.at(x, y), x < width ? want : 0xF0)
                        << "clip " << c.clipWidth << " plane " << p << " at " << x << "," << y;
        }
    }
}

TEST_F(LogicTest, UnknownModesAreRefused)
{
    // Near misses in letter case, surrounding blanks, a trailing newline and longer names: a
    // keyword has to match exactly, with no trimming or folding.
    for (const char* mode : {"AND", "Min", " and", "and ", "", "nand", "andnot", "max\n"}) {
        try {
            env.call("om_logic", {AVSValue(a), AVSValue(b)}, {{"mode", AVSValue(mode)}});
            // Reached when the call did not throw. ADD_FAILURE records the failure without leaving
            // the test, so the remaining spellings are still tried.
            ADD_FAILURE() << "accepted '" << mode << "'";
        } catch (const AvisynthError& e) {
            EXPECT_STREQ(e.msg, Logic::unknownModeMessage) << "'" << mode << "'";
        }
    }
}

TEST_F(LogicTest, PlaneModes)
{
    // By default only the luma is combined.
    const PVideoFrame f = run(a, b, {{"mode", AVSValue("max")}});
    // This proves that the mode really ran; without it, the two chroma checks would also pass for
    // a filter that does nothing.
    EXPECT_NE(test::planeOf(f, 0), source(a, 0));
    EXPECT_EQ(test::planeOf(f, 1), source(a, 1));
    EXPECT_EQ(test::planeOf(f, 2), source(a, 2));
    // 4 copies the second clip's plane, 2 and 1 keep the first's, a fill writes its value.
    const PVideoFrame g = run(a, b, {{"mode", AVSValue("max")}, {"Y", 2}, {"U", 4}, {"V", -7}});
    EXPECT_EQ(test::planeOf(g, 0), source(a, 0));
    EXPECT_EQ(test::planeOf(g, 1), source(b, 1));
    for (std::uint8_t v : test::planeOf(g, 2).samples) ASSERT_EQ(v, 7);
}

TEST_F(LogicTest, ClipsOfAnotherSizeOrFormatAreRefused)
{
    const PClip narrow = test::makeClip(env, 32, 16, 1, [](int, int, int, int) { return 0; });
    const PClip shorter = test::makeClip(env, 64, 8, 1, [](int, int, int, int) { return 0; });
    VideoInfo other = test::yv12Info(64, 16, 1);
    // Just the description is changed to YUY2; the frame behind it is still allocated as YV12.
    // That is enough because the test expects the call itself to throw and requests no frame from
    // this clip.
    other.pixel_type = VideoInfo::CS_YUY2;
    const PClip notYv12(new server::MemoryClip(other, {env.NewVideoFrame(test::yv12Info(64, 16))}));
    struct Case {
        std::vector<AVSValue> clips;
        const char* message;
    } cases[] = {
        {{AVSValue(a), AVSValue(narrow)}, "om_logic: the second clip is 32x16"},
        {{AVSValue(a), AVSValue(notYv12)}, "om_logic: the second clip is 64x16 packed YUY2 but the first is 64x16 8-bit 4:2:0"},
        {{AVSValue(a), AVSValue(shorter)}, "om_logic: the second clip is 64x8"},
    };
    for (const Case& c : cases) {
        try {
            env.call("om_logic", c.clips);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const AvisynthError& e) {
            // rfind with position 0 can match at the start alone, so this is a prefix test: the
            // message may go on after the expected text.
            EXPECT_EQ(std::string(e.msg).rfind(c.message, 0), 0u) << e.msg;
        }
    }
}

// ---------------------------------------------------------------- kernels

struct Variant {
    // op and optimised are what rule() needs to predict the kernel's bytes. widthMultiple is the
    // kernel's precondition: widths passed to it must be a multiple of it.
    std::string name;
    LogicRule op;
    LogicKernel kernel;
    bool optimised;
    int widthMultiple;
};

std::vector<Variant> variants()
{
    std::vector<Variant> out;
    for (const auto& [implName, impl] : test::implementations(kernels::logicTable))
        for (int r = 0; r < kernels::logicRuleCount; ++r) {
            const kernels::Entry<LogicKernel>& e = impl->rules[r];
            // An implementation may leave a rule without a kernel; calling such an entry would go
            // through a null pointer.
            if (!e.kernel) continue;
            // LogicNotAnd is the optimised kernels' "andn".
            const bool notAnd = r == LogicNotAnd;
            out.push_back({std::string(implName) + " rule " + std::to_string(r), notAnd ? LogicAndNot : LogicRule(r),
                           e.kernel, notAnd, e.widthMultiple});
        }
    return out;
}

TEST(LogicKernels, SweepMatchesTheRuleAndWritesNothingOutside)
{
    for (const Variant& v : variants()) {
        for (const test::SweepCase& c : test::sweepCases(v.widthMultiple, {360, 716, 720})) {
            test::GuardedPlane dst(c.width, c.height, c.pitch, c.misalign, 11);
            // The source gets another pitch and another misalignment than the destination, so a
            // kernel that uses one plane's pitch or alignment for both is caught. A misalignment
            // of 6 becomes (6 + 3) % 8 = 1 here.
            const test::GuardedPlane src(c.width, c.height, c.pitch + 5, (c.misalign + 3) % 8, 12);
            // Both images are taken before the call, because the kernel writes its result over the
            // first operand.
            const PlaneImage before = dst.image(), other = src.image();
            v.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), c.width, c.height);
            ASSERT_TRUE(dst.guardsIntact()) << v.name << " " << c.describe();
            ASSERT_TRUE(src.guardsIntact()) << v.name << " " << c.describe();
            ASSERT_EQ(src.image(), other) << v.name << " " << c.describe();
            const PlaneImage out = dst.image();
            for (std::size_t i = 0; i < out.samples.size(); ++i)
                ASSERT_EQ(out.samples[i], rule(v.op, v.optimised, before.samples[i], other.samples[i]))
                    << v.name << " " << c.describe() << " sample " << i;
        }
    }
}

TEST(LogicKernels, EveryPairOfBytes)
{
    // a along the row, b down the rows.
    for (const Variant& v : variants()) {
        // One call covers all 65536 pairs. Nothing here tests widthMultiple, so 256 must remain a
        // multiple of every variant's.
        test::GuardedPlane dst(256, 256, 256, 0, 0), src(256, 256, 256, 0, 0);
        dst.load(test::makePlane(256, 256, [](int x, int) { return static_cast<std::uint8_t>(x); }));
        src.load(test::makePlane(256, 256, [](int, int y) { return static_cast<std::uint8_t>(y); }));
        v.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), 256, 256);
        const PlaneImage out = dst.image();
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(out.at(x, y), rule(v.op, v.optimised, x, y)) << v.name << " a " << x << " b " << y;
    }
}

TEST(LogicKernels, RectanglesAgainstProtectedPages)
{
    using P = test::ProtectedPlane::Placement;
    for (const Variant& v : variants()) {
        for (int width : {8, 24, 64, 72, 136, 720}) {
            // Calling a kernel with a width it does not take would break its precondition, so such
            // pairs are skipped.
            if (width % v.widthMultiple) continue;
            for (int height : {1, 3}) {
                for (P dstAt : {P::AtStart, P::AtEnd}) {
                    for (P srcAt : {P::AtStart, P::AtEnd}) {
                        test::ProtectedPlane dst(width, height, width, dstAt);
                        test::ProtectedPlane src(width, height, width + 8, srcAt);
                        src.fillRandom(5);
                        // Read before the call, which overwrites it. The last sample sits at
                        // (height - 1) * pitch + width - 1: for 8x3 that is 23 in the destination
                        // and, with a pitch of 16, 39 in the source.
                        const std::uint8_t a = dst.data()[(height - 1) * width + width - 1];
                        const std::uint8_t b = src.data()[(height - 1) * (width + 8) + width - 1];
                        v.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), width, height);
                        // One sample is enough here: the loop is about accesses beyond the
                        // rectangle's ends, while the sweep compares every sample.
                        EXPECT_EQ(dst.data()[(height - 1) * width + width - 1], rule(v.op, v.optimised, a, b))
                            << v.name << " " << width << "x" << height;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace om
