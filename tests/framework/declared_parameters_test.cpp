// The parameter declarations: the signature they produce (clips from the frame layout,
// the declared parameters in order, the common block) and how they fill a filter from
// bound values (defaults, clamps, texts that count only when given).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/declared_parameters.h"
#include "framework/frame_layout.h"
#include "kernels/clamp.h"

namespace om {
namespace {

// Checks how a filter's declared parameters become a host signature and how bound values are then
// written into the filter's members. Two small probe types supply the declarations: one has a
// parameter of each kind, the other has none and only replaces the plane mode defaults. The
// signature tests compare the host string and the stored defaults. The fill tests build bound
// values by hand, in signature order, and look at the members afterwards. The string here is the
// common block that closes both signatures.
constexpr const char* commonBlock = "[Y]i[U]i[V]i[offX]i[offY]i[w]i[h]i[mmx]b[isse]b[sse2]b[sse3]b[d3now]b[d3now2]b[clipscale]b";

struct Sample {
    static constexpr FrameLayout layout = layouts::newFrameTwoClips;
    // The order of the tuple is the order in the signature, and the helper used decides the type
    // letter and the treatment: level is clamped to 0..255, count is passed through as it is.
    static auto declaredParameters()
    {
        return std::tuple{levelParameter("level", 128, &Sample::level),
                          integerParameter("count", -1, &Sample::count), booleanParameter("upper", false, &Sample::upper),
                          textParameter("mode", "and", &Sample::mode),
                          optionalTextParameter("own", "x", &Sample::own)};
    }
    // The starting values differ from the declared defaults, so a member that fillDeclared skips
    // is noticed. The text in own has to be cleared when none was given.
    std::int32_t level = 0;
    std::int32_t count = 0;
    bool upper = true;
    std::string mode;
    std::optional<std::string> own = "stale";
};

struct Blend {
    static constexpr FrameLayout layout = layouts::inPlaceThreeClips;
    static auto declaredParameters() { return std::tuple{}; }
    static constexpr PlaneMode planeModeDefaults[3] = {
        {PlaneModeCode::Process, 255}, {PlaneModeCode::CopyFirst, 255}, {PlaneModeCode::Fill, 7}};
};

// Keeps the value but marks it as not supplied, the state in which a default arrives.
ParamValue notGiven(ParamValue v)
{
    v.setSupplied(false);
    return v;
}

// Bound values as binding leaves them: each declared name once, in signature order.
Parameters bound(ParamValue level, ParamValue count, ParamValue upper, ParamValue mode, ParamValue own)
{
    Parameters p;
    // The two unnamed clips hold the first two places, as they do in the signature, so level sits
    // at index 2 and own at index 6.
    p.ownParameters = {Parameter(ParamValue(ParamType::Clip), ""), Parameter(ParamValue(ParamType::Clip), ""),
                       Parameter(level, "level"), Parameter(count, "count"), Parameter(upper, "upper"),
                       Parameter(mode, "mode"), Parameter(own, "own")};
    return p;
}

TEST(DeclaredParameters, SignatureHasTheLayoutsClipsThenTheDeclarationsInOrder)
{
    const Signature s = declaredSignature<Sample>();
    EXPECT_EQ(hostParamString(s), std::string("cc[level]i[count]i[upper]b[mode]s[own]s") + commonBlock);
    EXPECT_EQ(s[2].valueRef().intValue(), 128);
    EXPECT_EQ(s[5].valueRef().stringValue(), "and");
    EXPECT_EQ(hostParamString(declaredSignature<Blend>()), std::string("ccc") + commonBlock);
}

TEST(DeclaredParameters, PlaneModeDefaultsReplaceTheCommonOnes)
{
    const Signature s = declaredSignature<Blend>();
    // The common block comes last, so counting back from the end finds Y. For three clips and no
    // declarations of its own that is index 3.
    const std::size_t y = s.size() - commonParameterCount;
    EXPECT_EQ(s[y].valueRef().planeMode(), (PlaneMode{PlaneModeCode::Process, 255}));
    EXPECT_EQ(s[y + 1].valueRef().planeMode(), (PlaneMode{PlaneModeCode::CopyFirst, 255}));
    EXPECT_EQ(s[y + 2].valueRef().planeMode(), (PlaneMode{PlaneModeCode::Fill, 7}));
}

TEST(DeclaredParameters, FillTakesGivenValuesAndClampsOnlyWhereDeclared)
{
    Sample f;
    fillDeclared(f, bound(ParamValue::ofInt(300), ParamValue::ofInt(-5), ParamValue::ofBool(true),
                          ParamValue::ofString("xor"), ParamValue::ofString("x 2 *")));
    EXPECT_EQ(f.level, 255);
    EXPECT_EQ(f.count, -5);
    EXPECT_TRUE(f.upper);
    EXPECT_EQ(f.mode, "xor");
    EXPECT_EQ(f.own, std::optional<std::string>("x 2 *"));

    // The same object is filled again, so the values of the first call have to be replaced.
    fillDeclared(f, bound(ParamValue::ofInt(-40), ParamValue::ofInt(0), ParamValue::ofBool(false),
                          ParamValue::ofString(""), ParamValue::ofString("")));
    EXPECT_EQ(f.level, 0);
    EXPECT_EQ(f.own, std::optional<std::string>("")) << "an empty text that was given still counts";
}

TEST(DeclaredParameters, DefaultsFillButAnOptionalTextNotGivenStaysEmpty)
{
    const Signature s = declaredSignature<Sample>();
    Sample f;
    // The last two values differ in kind: mode takes its default "and", while the default "x" of
    // own is dropped because the text was not supplied.
    fillDeclared(f, bound(notGiven(s[2].value()), notGiven(s[3].value()), notGiven(s[4].value()),
                          notGiven(s[5].value()), notGiven(s[6].value())));
    EXPECT_EQ(f.level, 128);
    EXPECT_EQ(f.count, -1);
    EXPECT_FALSE(f.upper);
    EXPECT_EQ(f.mode, "and");
    EXPECT_EQ(f.own, std::nullopt);
}

} // namespace
} // namespace om
