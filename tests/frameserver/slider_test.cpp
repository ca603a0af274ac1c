// Slider: the default, or what --arg gave the name, checked against its range.

#include <gtest/gtest.h>

#include "frameserver/env/errors.h"
#include "frameserver/script/session.h"

namespace om::server {
namespace {

struct SliderTest : ::testing::Test {
    Session session;
    AVSValue run(const std::string& text, std::map<std::string, AVSValue> arguments = {})
    {
        session.setArguments(std::move(arguments));
        std::map<std::string, AVSValue> variables;
        session.evaluate(parseScript(text + "\nBlankClip(16, 16, 1)", "s.om"), &variables);
        return variables.at("x");
    }
    std::string error(const std::string& text, std::map<std::string, AVSValue> arguments = {})
    {
        try {
            run(text, std::move(arguments));
        } catch (const ScriptError& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(SliderTest, GivesTheDefaultOrTheArgumentInTheSlidersType)
{
    AVSValue v = run("x = Slider(\"th\", 20, 0, 255)");
    ASSERT_TRUE(v.IsInt());
    EXPECT_EQ(v.AsInt(), 20);
    v = run("x = Slider(\"th\", 20, 0, 255)", {{"th", AVSValue(31)}});
    ASSERT_TRUE(v.IsInt());
    EXPECT_EQ(v.AsInt(), 31);
    // One number among default, min, max makes a number slider; a whole -a value fits it.
    v = run("x = Slider(\"gain\", 1, 0, 4.0)", {{"gain", AVSValue(2)}});
    ASSERT_FALSE(v.IsInt());
    EXPECT_EQ(v.AsFloat(), 2.0f);
    v = run("x = Slider(\"gain\", 1.5, min=0.5, max=4.0)");
    EXPECT_EQ(v.AsFloat(), 1.5f);

    // What the session records for the page: name, kind, range and step, and the value used.
    run("x = Slider(\"a\", 3, 0, 10)\ny = Slider(\"b\", 0.5, 0, 2.0, 0.25)", {{"a", AVSValue(7)}});
    ASSERT_EQ(session.sliders().size(), 2u);
    const SliderDecl& a = session.sliders()[0];
    EXPECT_EQ(a.name, "a");
    EXPECT_TRUE(a.integer);
    EXPECT_EQ(a.value, 7);
    EXPECT_EQ(a.initial, 3);
    EXPECT_EQ(a.step, 1);
    const SliderDecl& b = session.sliders()[1];
    EXPECT_FALSE(b.integer);
    EXPECT_EQ(b.max, 2.0);
    EXPECT_EQ(b.step, 0.25);
    // Unless given, a number slider's step is a round one near a hundredth of the range.
    run("x = Slider(\"g\", 1.5, 0.5, 4.0)");
    EXPECT_DOUBLE_EQ(session.sliders()[0].step, 0.01);
}

TEST_F(SliderTest, RefusesWhatCannotBeTuned)
{
    const std::pair<std::string, std::string> cases[] = {
        {"x = Slider(\"th\", 20, 0)", "s.om:1:5: Slider: \"max\" is missing: Slider(name, default, min, max) needs all four"},
        {"x = Slider(\"th\", 20, 30, 10)", "s.om:1:26: Slider: \"max\" must be above \"min\": the range is 30 to 10"},
        {"x = Slider(\"th\", 300, 0, 255)", "s.om:1:18: Slider: \"default\" is 300, outside the range 0 to 255"},
        {"x = Slider(\"2th\", 1, 0, 2)",
         "s.om:1:12: Slider: \"name\" must be letters, digits and _, not starting with a digit (a name -a can set), got "
         "\"2th\""},
        {"x = Slider(\"th\", \"a\", 0, 2)", "s.om:1:18: Slider: \"default\" expects a number, got a string"},
        {"x = Slider(\"th\", 1, 0, 2, 0)",
         "s.om:1:27: Slider: \"step\" must be above 0 and at most the range's width, got 0"},
        {"x = Slider(\"th\", 1, 0, 2)\ny = Slider(\"th\", 1, 0, 3)",
         "s.om:2:12: Slider: \"th\" is declared again with another default, range or step"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(error(text), message) << text;

    // The -a value must fit the slider: in its range, and whole for a whole-number slider.
    EXPECT_EQ(error("x = Slider(\"th\", 20, 0, 255)", {{"th", AVSValue(256)}}),
              "s.om:1:12: Slider: -a th: 256 is outside the range 0 to 255");
    EXPECT_EQ(error("x = Slider(\"th\", 20, 0, 255)", {{"th", AVSValue(2.5)}}),
              "s.om:1:12: Slider: -a th: expects a whole number from 0 to 255, got a float");
}

} // namespace
} // namespace om::server
