// Parameter values, signatures, the host parameter string and argument binding.

#include <gtest/gtest.h>

#include "filters/pointwise/binarize.h"
#include "framework/cpu_flags.h"
#include "framework/parameters.h"
#include "framework/signature.h"
#include "frameserver/env/environment.h"
#include "tests/support/clips.h"
#include "tests/support/debug_capture.h"

namespace om {
namespace {

// The fifteen common parameters in the order appendCommonParameters adds them, each as a bracketed
// name and a type letter. The string tests append this to a filter's own part, so a change in
// order, name or type there has to be repeated here.
constexpr const char* commonBlock = "[Y]i[U]i[V]i[offX]i[offY]i[w]i[h]i[mmx]b[isse]b[sse2]b[sse3]b[d3now]b[d3now2]b[clipscale]b";

// Values 1 to 4 select a mode and carry fill 255. Any other integer means Fill with the low byte
// of its negation: -128 gives 128, 5 gives -5 and so 251, 256 gives 0. INT32_MIN, whose negation
// does not fit an int, must still give 0.
TEST(PlaneModeFromScript, ConvertsEveryInteger)
{
    struct Case {
        int x;
        PlaneModeCode code;
        int fill;
    } cases[] = {
        {1, PlaneModeCode::Leave, 255},      {2, PlaneModeCode::CopyFirst, 255}, {3, PlaneModeCode::Process, 255},
        {4, PlaneModeCode::CopySecond, 255}, {0, PlaneModeCode::Fill, 0},        {-128, PlaneModeCode::Fill, 128},
        {-255, PlaneModeCode::Fill, 255},    {5, PlaneModeCode::Fill, 251},      {256, PlaneModeCode::Fill, 0},
        {-64, PlaneModeCode::Fill, 64},      {INT32_MIN, PlaneModeCode::Fill, 0},
    };
    for (const Case& c : cases) {
        const PlaneMode m = planeModeFromScript(c.x);
        EXPECT_EQ(m.code, c.code) << c.x;
        EXPECT_EQ(m.fillValue, c.fill) << c.x;
    }
}

TEST(ParamValue, TypedEmptyAndCopies)
{
    // A parameter that is only declared already has its type, but counts as not supplied and reads
    // as -1 in each clip field.
    const Parameter clip = positionalClip();
    EXPECT_EQ(clip.value().type(), ParamType::Clip);
    EXPECT_FALSE(clip.value().supplied());
    EXPECT_EQ(clip.value().clipInfo(), (ClipInfo{-1, -1, -1}));
    EXPECT_EQ(clip.value().planeMode(), (PlaneMode{PlaneModeCode::Leave, 255}));

    const ParamValue text = ParamValue::ofString("sobel");
    // Assigning to the copy must leave the source alone, so text still reads "sobel" afterwards.
    ParamValue copy = text;
    copy = ParamValue::ofString("laplace");
    EXPECT_EQ(text.stringValue(), "sobel");
    EXPECT_TRUE(text.supplied());
    // Fields of another type carry nothing.
    EXPECT_EQ(text.intValue(), 0);
    EXPECT_FALSE(ParamValue::undefined().supplied());
}

TEST(HostParamString, CommonBlockAndLetters)
{
    Signature s{positionalClip()};
    appendCommonParameters(s);
    EXPECT_EQ(hostParamString(s), std::string("c") + commonBlock);
    EXPECT_EQ(hostParamString(Binarize::signature()), std::string("c[threshold]i[upper]b") + commonBlock);

    // Plane modes and plain integers share the letter i, and unnamed clips add a bare c without
    // brackets. Letters follow signature order, even with the clips last.
    const Signature modes{Parameter(ParamValue::ofPlaneMode({}), "m"), Parameter(ParamValue::ofInt(1), "n"),
                          Parameter(ParamValue::ofFloat(1), "f"), positionalClip(), positionalClip()};
    EXPECT_EQ(hostParamString(modes), "[m]i[n]i[f]fcc");
}

TEST(HostParamString, UndefinedParameterIsLeftOutAndLogged)
{
    // The capture has to exist before hostParamString runs, because the message is logged during
    // that call.
    test::DebugCapture log;
    const Signature s{positionalClip(), Parameter(ParamValue::undefined(), "x"), Parameter(ParamValue::ofInt(0), "k")};
    EXPECT_EQ(hostParamString(s), "c[k]i");
    EXPECT_TRUE(log.contains("unvalid parameter type : 6"));
}

// An environment that counts processor-flag queries.
class CountingEnvironment : public server::Environment {
public:
    // Counts the call, then defers to the base class, so flags set through overrideCpuFlags still
    // apply.
    int GetCPUFlags() override
    {
        ++queries;
        return Environment::GetCPUFlags();
    }
    int queries = 0;
};

// Googletest builds a new fixture for each test, so queries starts at 0. env is declared before
// clip because the clip is made from it, and members are initialised in declaration order.
struct BindFixture : ::testing::Test {
    CountingEnvironment env;
    PClip clip = test::makeClip(env, 64, 48, 3, [](int, int, int, int) { return 0; });

    // Builds one argument slot per signature entry and binds them. Slots nobody fills stay
    // undefined, which is how a test asks for a default. Named values are written after positional
    // ones and win on the same slot; a name the signature lacks is ignored. positional must not be
    // longer than the signature.
    Parameters bind(const Signature& s, std::vector<std::pair<std::string, AVSValue>> named = {},
                    std::vector<AVSValue> positional = {})
    {
        if (positional.empty()) positional = {AVSValue(clip)};
        std::vector<AVSValue> args(s.size());
        for (std::size_t i = 0; i < positional.size(); ++i) args[i] = positional[i];
        for (auto& [name, v] : named)
            for (std::size_t i = 0; i < s.size(); ++i)
                if (s[i].nameRef() == name) args[i] = v;
        return bindArguments(AVSValue(args.data(), static_cast<int>(args.size())), s, &env);
    }
};

TEST_F(BindFixture, OnlyTheClipGivesDefaults)
{
    env.overrideCpuFlags(HOST_CPU_MMX | HOST_CPU_INTEGER_SSE | HOST_CPU_SSE2);
    const Parameters p = bind(Binarize::signature());
    // The clip, threshold and upper; common parameters land in fields such as modeY and w instead.
    ASSERT_EQ(p.ownParameters.size(), 3u);
    EXPECT_TRUE(p.ownParameters[0].value().supplied());
    EXPECT_EQ(p.get("threshold").intValue(), 128);
    EXPECT_FALSE(p.get("threshold").supplied());
    EXPECT_FALSE(p.get("upper").boolValue());
    EXPECT_EQ(p.modeY.planeMode().code, PlaneModeCode::Process);
    EXPECT_EQ(p.modeU.planeMode().code, PlaneModeCode::Leave);
    EXPECT_FALSE(p.modeY.supplied());
    EXPECT_EQ(p.w.intValue(), -1);
    // The 3DNow! arguments are on by default too, but this host does not report them, so their
    // bits stay out.
    EXPECT_EQ(p.cpuFlags.intValue(), static_cast<int>(CpuMmx | CpuIsse | CpuSse2));
    EXPECT_EQ(p.firstClip, (ClipInfo{64, 48, 3}));
    // One query for each true feature argument that depends on the host.
    EXPECT_EQ(env.queries, 5);
}

TEST_F(BindFixture, FeatureArgumentsAndSse3)
{
    // The host offers all eight low bits, so a result of 0 can only come from the arguments.
    env.overrideCpuFlags(0xFF);
    const Parameters off = bind(Binarize::signature(), {{"mmx", false}, {"isse", false}, {"sse2", false},
                                                        {"d3now", false}, {"d3now2", false}});
    EXPECT_EQ(off.cpuFlags.intValue(), 0);
    // An argument that is false settles its feature without asking the host. The count is read
    // before the next bind, which would raise it.
    EXPECT_EQ(env.queries, 0);
    // sse3 is never asked of the host.
    env.overrideCpuFlags(0);
    // The other features default to true but the host reports none, leaving CpuSse3 alone.
    EXPECT_EQ(bind(Binarize::signature(), {{"sse3", true}}).cpuFlags.intValue(), static_cast<int>(CpuSse3));
}

TEST_F(BindFixture, ConversionsByType)
{
    Signature s{positionalClip(), positionalClip(), Parameter(ParamValue::ofFloat(0.5), "f"),
                Parameter(ParamValue::ofString("and"), "mode")};
    appendCommonParameters(s);
    // The integer 3 must widen to 3.0 for the float parameter, while 0 and 2 go through the plane
    // mode conversion.
    const Parameters p =
        bind(s, {{"f", 3}, {"Y", 0}, {"U", 2}, {"V", AVSValue("text")}}, {AVSValue(clip), AVSValue(clip)});
    EXPECT_EQ(p.get("f").type(), ParamType::Float);
    EXPECT_DOUBLE_EQ(p.get("f").floatValue(), 3.0);
    EXPECT_EQ(p.modeY.planeMode(), (PlaneMode{PlaneModeCode::Fill, 0}));
    EXPECT_EQ(p.modeU.planeMode(), (PlaneMode{PlaneModeCode::CopyFirst, 255}));
    // A plane mode given as something other than an integer keeps the default.
    EXPECT_EQ(p.modeV.planeMode(), (PlaneMode{PlaneModeCode::Leave, 255}));
    ASSERT_EQ(p.ownParameters.size(), 4u);
    EXPECT_EQ(p.ownParameters[0].name(), "");
    EXPECT_EQ(p.ownParameters[1].value().type(), ParamType::Clip);
    EXPECT_EQ(p.ownParameters[1].name(), "");
    EXPECT_EQ(p.get("mode").stringValue(), "and");
    // Names are matched exactly; common parameters are not reachable by name.
    EXPECT_EQ(p.get("Mode").type(), ParamType::Undefined);
    EXPECT_EQ(p.get("Y").type(), ParamType::Undefined);
}

TEST_F(BindFixture, FirstArgumentNotAClip)
{
    test::DebugCapture log;
    // A non-empty positional list replaces the fixture's clip, so slot 0 holds an integer. Binding
    // logs the problem and still returns, with firstClip left at its default.
    const Parameters p = bind(Binarize::signature(), {}, {AVSValue(5)});
    EXPECT_TRUE(log.contains("First parameter must be a clip\n"));
    EXPECT_EQ(p.firstClip, ClipInfo{});
}

} // namespace
} // namespace om
