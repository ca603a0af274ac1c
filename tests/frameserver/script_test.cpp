// The script language: values of small scripts, and the exact errors of bad ones.

#include <gtest/gtest.h>

#include "frameserver/env/errors.h"
#include "frameserver/graph/frame_cache.h"
#include "frameserver/script/script_evaluator.h"
#include "frameserver/script/session.h"
#include "tests/support/frameserver_files.h"

namespace om::server {
namespace {

// Runs short scripts through a Session and compares either a text form of the result or the full
// message of the ScriptError. Turning values into text lets one table of string pairs cover
// numbers, strings, booleans and clips. The fixture loads the plugin and adds two functions that
// fail on purpose, so a script's path from parsing to a filter's own error can be followed. The
// last test drives ScriptEvaluator directly, because it needs the variables left after a run to
// see which clips sit behind a cache.
std::string describe(const AVSValue& v)
{
    switch (v.Type()) {
    case 'i': return "int " + std::to_string(v.AsInt());
    // std::to_string prints six decimals, which is why the tables say 2.500000 for 2.5.
    case 'f': return "float " + std::to_string(v.AsFloat());
    case 's': return std::string("string ") + v.AsString();
    case 'b': return v.AsBool() ? "bool true" : "bool false";
    // Shows width, height and frame count, then the frame rate as a fraction, so a clip of 64x48
    // with 3 frames at 25 reads "clip 64x48x3 25/1".
    case 'c': {
        const VideoInfo& vi = v.AsClip()->GetVideoInfo();
        return "clip " + std::to_string(vi.width) + "x" + std::to_string(vi.height) + "x" +
               std::to_string(vi.num_frames) + " " + std::to_string(vi.fps_numerator) + "/" +
               std::to_string(vi.fps_denominator);
    }
    default: return "nothing";
    }
}

// Its message does not name the function, so the prefix "om_fail: " expected in the error table
// has to be added by whoever reports it.
AVSValue failWithOwnWords(AVSValue, void*, IScriptEnvironment* env)
{
    // The doubled percent sign shows that the text is formatted exactly once: it must come out as
    // "42%".
    env->ThrowError("the filter's own words: %d%%", 42);
    return AVSValue();
}

// The counterpart of failWithOwnWords: the message already begins with the function's name, and
// the error table expects that name once, not twice.
AVSValue failNamingItself(AVSValue, void*, IScriptEnvironment* env)
{
    env->ThrowError("om_named: bad clip");
    return AVSValue();
}

// GoogleTest builds a new fixture for each test, so functions that one test adds to its session,
// such as the replaced Trim below, do not reach the others.
struct ScriptTest : ::testing::Test {
    Session session;
    void SetUp() override
    {
        session.loadPlugin(test::buildDirectory() + "/om_ombrel.so");
        // The pattern "c" asks for one clip. A script can call om_fail() with empty parentheses
        // after a line that made a clip, because the last clip is filled in.
        session.env().AddFunction("om_fail", "c", &failWithOwnWords, nullptr);
        session.env().AddFunction("om_named", "c", &failNamingItself, nullptr);
    }
    // The name s.om is what the expected messages begin with. Errors of parsing and of evaluation
    // both leave through here.
    AVSValue run(const std::string& text) { return session.evaluate(parseScript(text, "s.om")); }
    // Only ScriptError is turned into text; another exception type escapes and fails the test. A
    // script that runs through yields "no error", which matches no expected message.
    std::string error(const std::string& text)
    {
        try {
            run(text);
        } catch (const ScriptError& e) {
            return e.what();
        }
        return "no error";
    }
};

struct ValueCase {
    const char* script;
    const char* value;
};

TEST_F(ScriptTest, Values)
{
    // Some results worth knowing before a change: whole-number division goes toward zero, so -7 /
    // 2 is -3 and -7 % 3 is -1. The lowest integer is accepted with its sign, though 2147483648
    // alone is refused in the error table. 29.97 becomes 30000/1001, while 12.5 becomes 25/2.
    // StackVertical adds heights, 48 + 32 = 80, and runs as long as the longer clip, 8 frames.
    // Splicing adds lengths: a ++ a ++ a.Trim(1, 2) has 4 + 4 + 2 = 10. Trim(3, 0) of 10 frames
    // keeps 7, and Trim(3, -2) keeps 2.
    const ValueCase cases[] = {
        {"x = 3\nx", "int 3"},
        {"-7", "int -7"},
        {"-2147483648", "int -2147483648"},
        {"x = 5\n-x", "int -5"},
        {"2.5", "float 2.500000"},
        {"-.5e1", "float -5.000000"},
        {"\"a b # c\"", "string a b # c"},
        {"true", "bool true"},
        {"# a comment\n\nBlankClip(64, 48, 3)   # after the call\n# and after the script", "clip 64x48x3 25/1"},
        {"BlankClip(width=64, height=48, length=2, fps=30)", "clip 64x48x2 30/1"},
        {"BlankClip(fps=29.97, width=64, height=48)", "clip 64x48x100 30000/1001"},
        {"BlankClip(fps=12.5, width=64, height=48)", "clip 64x48x100 25/2"},
        {"TestPattern()", "clip 640x480x100 25/1"},
        {"TestPattern(64, 48, 10)\nTrim(2, 5)", "clip 64x48x4 25/1"},
        {"TestPattern(64, 48, 10).Trim(2, 5)", "clip 64x48x4 25/1"},
        {"TestPattern(64, 48, 10).Trim(first=7)", "clip 64x48x3 25/1"},
        {"a = TestPattern(64, 48, 10)\nb = a.om_invert()\nStackHorizontal(a, b, a)", "clip 192x48x10 25/1"},
        {"StackVertical(TestPattern(64, 48, 5), BlankClip(64, 32, 8))", "clip 64x80x8 25/1"},
        {"TestPattern(64, 48, 4)\nom_invert(Y=3, U=3)", "clip 64x48x4 25/1"},
        {"TestPattern(64, 48, 4)\nom_binarize(200, true)", "clip 64x48x4 25/1"},
        {"(TestPattern(64, 48, 2))", "clip 64x48x2 25/1"},
        {"TestPattern(64, 48, 2)\r\nx = 1\r\n", "clip 64x48x2 25/1"},
        {"last = BlankClip(64, 48, 6)\nlast", "clip 64x48x6 25/1"},
        // Arithmetic: precedence, parentheses, unary minus, whole and floating numbers
        {"1 + 2 * 3", "int 7"},
        {"(1 + 2) * 3", "int 9"},
        {"10 - 4 - 3", "int 3"},
        {"-2 * -3", "int 6"},
        {"x = 4\n-(x + 1) * 2", "int -10"},
        {"7 / 2", "int 3"},
        {"-7 / 2", "int -3"},
        {"-7 % 3", "int -1"},
        {"7 / 2.0", "float 3.500000"},
        {"1.5 + 1", "float 2.500000"},
        {"7.5 % 2", "float 1.500000"},
        {"2147483647 + 0", "int 2147483647"},
        // Comparisons give booleans, below arithmetic in precedence
        {"1 + 1 == 2", "bool true"},
        {"3 != 3", "bool false"},
        {"2 < 2.5", "bool true"},
        {"2 >= 3", "bool false"},
        {"\"ab\" == \"ab\"", "bool true"},
        {"(1 < 2) == true", "bool true"},
        // Strings join with +
        {"\"mask-\" + \"th\" + \"20\"", "string mask-th20"},
        // Clips splice with + and ++
        {"TestPattern(64, 48, 10) + BlankClip(64, 48, 3)", "clip 64x48x13 25/1"},
        {"a = TestPattern(64, 48, 4)\na ++ a ++ a.Trim(1, 2)", "clip 64x48x10 25/1"},
        // Trim: 0 is to the end, a negative last a count
        {"TestPattern(64, 48, 10).Trim(3, 0)", "clip 64x48x7 25/1"},
        {"TestPattern(64, 48, 10).Trim(3, -2)", "clip 64x48x2 25/1"},
        {"TestPattern(64, 48, 10).Trim(3)", "clip 64x48x7 25/1"},
        {"TestPattern(64, 48, 10).Trim(9, -1)", "clip 64x48x1 25/1"},
        // Lines continued with a backslash, block comments
        {"TestPattern(64, \\\n            48, 3)", "clip 64x48x3 25/1"},
        {"x = 1 + \\   # a comment after it\n  2\nx", "int 3"},
        {"/* a comment\n over lines */ TestPattern(64, /* inside */ 48, 2)", "clip 64x48x2 25/1"},
        {"x = 2 /* the\nrest */ * 3\nx", "int 6"},
    };
    // EXPECT rather than ASSERT, so one wrong value does not hide the rest of the table; the
    // script is printed to tell which row failed.
    for (const ValueCase& c : cases) EXPECT_EQ(describe(run(c.script)), c.value) << c.script;
}

// The fixture has already loaded this plugin, so the test also requires that loading it a second
// time is accepted.
TEST_F(ScriptTest, LoadPluginGivesNoValue)
{
    const std::string load = "LoadPlugin(\"" + test::buildDirectory() + "/om_ombrel.so\")";
    // The load line comes last but must not replace the clip made before it as the script's
    // result.
    EXPECT_EQ(describe(run("TestPattern(64, 48, 4)\n" + load)), "clip 64x48x4 25/1");
    EXPECT_EQ(error(load), "s.om: the script gives no value; its last clip becomes its result, so end it with a "
                           "clip such as TestPattern()");
}

// The message is compared whole, so wording, punctuation and position are all part of what the
// table fixes.
struct ErrorCase {
    const char* script;
    const char* message;
};

// The cases share one session, yet variables must not pass from one script to the next:
// om_invert() alone has to complain about a missing clip although earlier rows made some.
TEST_F(ScriptTest, Errors)
{
    // Positions are line and column, both counted from 1. Operator errors point at the operator:
    // in "x = 1 / 0" the slash is column 7. Argument errors point at the argument: in
    // "TestPattern(64, 48, 3, 4)" the extra 4 is column 24. A missing item is reported just past
    // the end, so "x = " gives column 5. Continued lines keep their real positions: the extra 4
    // after the backslash is at 2:10. The product 65536 * 65536 is 4294967296, beyond a 32-bit
    // integer, and must be an error instead of wrapping.
    const ErrorCase cases[] = {
        // Syntax
        {"x = ", "s.om:1:5: syntax error: expected an expression, found the end of the line"},
        {"TestPattern(1,", "s.om:1:15: syntax error: expected an argument of TestPattern, found the end of the line"},
        {"\"abc", "s.om:1:1: syntax error: the string is not closed on this line (missing \")"},
        {"x y", "s.om:1:3: syntax error: expected the end of the line, found \"y\""},
        {"1 = 2", "s.om:1:3: syntax error: expected the end of the line, found \"=\""},
        {"x = 12abc", "s.om:1:5: syntax error: malformed number \"12abc\""},
        {"x = 2147483648", "s.om:1:5: syntax error: the integer 2147483648 is out of range (-2147483648 to 2147483647)"},
        {"x = 3 $", "s.om:1:7: syntax error: unexpected character \"$\""},
        {"true = 3", "s.om:1:1: syntax error: cannot assign to true"},
        {"TestPattern(width=64, 48)",
         "s.om:1:23: syntax error: a positional argument cannot follow a named one in the call of TestPattern"},
        {"TestPattern(64, 48).om_invert",
         "s.om:1:30: syntax error: expected \"(\" after om_invert (a call needs parentheses, even when empty)"},
        {"TestPattern(64 48)", "s.om:1:16: syntax error: expected \",\" or \")\" in the call of TestPattern, found \"48\""},
        // Names
        {"Foo()", "s.om:1:1: unknown function \"Foo\" (ombrel functions lists them)"},
        {"testpattern()", "s.om:1:1: unknown function \"testpattern\" (did you mean \"TestPattern\"?)"},
        {"x = 1\ny = xx", "s.om:2:5: unknown variable \"xx\" (did you mean \"x\"?)"},
        {"TestPattern", "s.om:1:1: TestPattern is a function: call it with parentheses, TestPattern()"},
        {"last", "s.om:1:1: \"last\" has no value yet: no clip has been made before this line"},
        {"", "s.om: the script gives no value; its last clip becomes its result, so end it with a clip such as "
             "TestPattern()"},
        // Arguments
        {"TestPattern(widht=64)",
         "s.om:1:13: TestPattern: \"widht\" is not a parameter of this function (did you mean \"width\"?)"},
        {"TestPattern(64, 48)\nom_invert(thY=3)",
         "s.om:2:11: om_invert: \"thY\" is not a parameter of this function (its parameters: Y, U, V, offX, offY, w, "
         "h, mmx, isse, sse2, sse3, d3now, d3now2, clipscale)"},
        {"TestPattern(width=64.5)", "s.om:1:13: TestPattern: \"width\" expects an integer, got a float"},
        {"TestPattern(64, \"48\")", "s.om:1:17: TestPattern: \"height\" expects an integer, got a string"},
        {"TestPattern(64, 48, 3, 4)", "s.om:1:24: TestPattern: too many arguments (it takes at most 3)"},
        {"TestPattern(width=64, width=64)", "s.om:1:23: TestPattern: \"width\" is given twice"},
        {"TestPattern(64, 48)\nom_binarize(threshold=\"x\")",
         "s.om:2:13: om_binarize: \"threshold\" expects an integer, got a string"},
        {"TestPattern(64, 48)\nom_binarize(upper=1)", "s.om:2:13: om_binarize: \"upper\" expects a boolean (true or false), got an integer"},
        {"om_invert()",
         "s.om:1:1: om_invert: needs a clip first; give one, or make one on an earlier line so that \"last\" is a clip"},
        {"3.Trim(1, 2)", "s.om:1:1: Trim: argument 1 expects a clip, got an integer"},
        {"x = -\"a\"", "s.om:1:5: \"-\" needs a number, got a string"},
        // Operators
        {"x = 1 +", "s.om:1:8: syntax error: expected a value after \"+\", found the end of the line"},
        {"x = (1 + 2", "s.om:1:11: syntax error: expected \")\", found the end of the line"},
        {"x = 1 / 0", "s.om:1:7: division by zero (1 / 0)"},
        {"x = 5 % 0", "s.om:1:7: remainder by zero (5 % 0)"},
        {"x = 1.0 / 0", "s.om:1:9: division by zero"},
        {"x = 65536 * 65536",
         "s.om:1:11: the integer result of 65536 * 65536 is out of range (write one of them as a number with a point, "
         "such as 2.0, to compute in floating point)"},
        {"x = \"a\" + 1", "s.om:1:9: \"+\" cannot take a string and an integer (strings join with + and compare with == "
                         "and !=)"},
        {"x = \"a\" < \"b\"", "s.om:1:9: \"<\" cannot take a string and a string (strings join with + and compare with "
                           "== and !=)"},
        {"x = true + 1", "s.om:1:10: \"+\" cannot take a boolean and an integer (booleans compare with == and !=)"},
        {"x = 1 ++ 2", "s.om:1:7: \"++\" splices two clips, got an integer and an integer; numbers and strings add with +"},
        {"TestPattern(64, 48, 2) * 2", "s.om:1:24: \"*\" cannot take a clip and an integer"},
        {"TestPattern(64, 48, 2) + 2", "s.om:1:24: \"+\" cannot take a clip and an integer; + and ++ splice two clips"},
        {"TestPattern(64, 48, 2) + TestPattern(64, 32, 2)",
         "s.om:1:24: \"+\" splices clips of one format: the first is 64x48 8-bit 4:2:0 (YV12), the second 64x32 8-bit 4:2:0 (YV12)"},
        {"/* never closed\nTestPattern()", "s.om:1:1: syntax error: the comment is not closed (missing */)"},
        {"x = 1 \\ 2", "s.om:1:7: syntax error: \"\\\" continues a line only at its end"},
        {"x = 1 + \\\n  \"a\"", "s.om:1:7: \"+\" cannot take an integer and a string (strings join with + and compare "
                                "with == and !=)"},
        {"TestPattern(64, \\\n  48, 3, 4)", "s.om:2:10: TestPattern: too many arguments (it takes at most 3)"},
        // Built-ins' own checks point at the argument
        {"TestPattern(width=63)", "s.om:1:13: TestPattern: \"width\" must be even for 8-bit 4:2:0 (YV12), got 63"},
        {"TestPattern(64, -2)", "s.om:1:17: TestPattern: \"height\" must be positive, got -2"},
        {"TestPattern(length=0)", "s.om:1:13: TestPattern: \"length\" must be at least 1, got 0"},
        {"BlankClip(16384, 16384)",
         "s.om:1:11: BlankClip: the size 16384x16384 is too large (at most 16384 on a side and "
         "67108864 samples)"},
        {"BlankClip(v=300)", "s.om:1:11: BlankClip: \"v\" must be a sample value from 0 to 255, got 300"},
        {"BlankClip(fps=0)", "s.om:1:11: BlankClip: \"fps\" must be a frame rate above 0 and at most 1000"},
        {"Trim(TestPattern(64, 48, 10), 5, 2)",
         "s.om:1:34: Trim: \"last\" is 2, before \"first\" (5); 0 means to the end and a negative number a count of frames"},
        {"TestPattern(64, 48, 10).Trim(3, 10)",
         "s.om:1:33: Trim: \"last\" is 10, past the end (the clip's frames are 0 to 9)"},
        {"TestPattern(64, 48, 10).Trim(3, -8)",
         "s.om:1:33: Trim: \"last\" asks for 8 frames from 3, past the end (the clip's frames are 0 to 9)"},
        {"StackHorizontal(TestPattern(64, 48, 2), TestPattern(64, 32, 2))",
         "s.om:1:41: StackHorizontal: clip 2 is 64x32 but clip 1 is 64x48; the clips must have the same height"},
        {"Y4MSource(\"no-such-file.y4m\")",
         "s.om:1:11: Y4MSource: cannot open no-such-file.y4m: No such file or directory"},
        // A function's own message is kept as it gave it, with the position of the call
        {"TestPattern(64, 48)\nx = 1\n  om_fail()", "s.om:3:3: om_fail: the filter's own words: 42%"},
        {"TestPattern(64, 48).om_named()", "s.om:1:21: om_named: bad clip"},
    };
    // All rows run even after a mismatch. A row whose script unexpectedly succeeds shows up as "no
    // error" beside its text.
    for (const ErrorCase& c : cases) EXPECT_EQ(error(c.script), c.message) << c.script;
}

TEST_F(ScriptTest, FilterErrorsArePassedOnAsTheFilterGaveThem)
{
    // Skips instead of failing when the loaded plugin does not register the filter.
    if (!session.env().find("om_logic")) GTEST_SKIP() << "om_logic is not registered yet";
    // The filter's text, odd spacing included, stays as it is behind the position and the
    // function's name. The position 2:1 is that of the call, not of the mode argument, although
    // the mode is what is wrong.
    EXPECT_EQ(error("a = TestPattern(64, 48, 2)\nom_logic(a, a, mode=\"nand\")"),
              "s.om:2:1: om_logic: logic : unknown mode. Available modes are 'and', 'or', 'xor', 'andn', 'min' and "
              "'max'");
}

TEST_F(ScriptTest, LoadPluginFailureNamesThePath)
{
    const std::string e = error("LoadPlugin(\"/no/such/plugin.so\")");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the path is left open because the reason comes from the system and may differ
    // between machines. Column 12 is the path argument, right after "LoadPlugin(".
    EXPECT_EQ(e.rfind("s.om:1:12: LoadPlugin: cannot load plugin /no/such/plugin.so: ", 0), 0u) << e;
}

// The cache a call's clip was put behind, or null when it has none.
const CachedClip* cacheOf(const std::map<std::string, AVSValue>& variables, const char* name)
{
    // The cast gives null when the clip is of another class. A name the script never set makes
    // at() throw, so a typing mistake in a test is not taken for an uncached clip. The pointer is
    // borrowed: the map's entry keeps the clip alive.
    return dynamic_cast<const CachedClip*>(variables.at(name).AsClip().operator->());
}

// Hands its first argument back as it came, without making a filter. It stands in for a plugin
// function that happens to be called Trim.
AVSValue passOn(AVSValue args, void*, IScriptEnvironment*)
{
    return args[0];
}

TEST_F(ScriptTest, EveryCallsClipIsCachedButThoseThatHandOnFrames)
{
    // One variable for each kind of call: a is a source, b a filter, c a Trim and d a splice.
    // Naming every step is what makes each clip reachable by cacheOf.
    const std::string text = "a = TestPattern(64, 48, 10)\nb = a.om_invert()\nc = b.Trim(2, 5)\nd = c ++ a\nd";
    {
        // Used in place of Session::evaluate, which returns only the final value. The block ends
        // this evaluator, and the clips it holds, before Trim is replaced.
        ScriptEvaluator evaluator(session.env());
        evaluator.run(parseScript(text, "s.om"));
        // A reference into the evaluator, so it must not outlive this block.
        const auto& v = evaluator.variables();
        // Sources and filters get a cache; Trim and splices hand on their inputs' frames.
        ASSERT_NE(cacheOf(v, "a"), nullptr);
        // A null here would mean that a filter's frames are made again whenever they are asked for
        // twice, as d does with a's frames through both of its inputs.
        ASSERT_NE(cacheOf(v, "b"), nullptr);
        EXPECT_EQ(cacheOf(v, "c"), nullptr);
        EXPECT_EQ(cacheOf(v, "d"), nullptr);
    }
    // That is the built-in's own property, not its name's: a plugin's Trim is cached.
    session.env().AddFunction("Trim", "c[first]i[last]i", &passOn, nullptr);
    // A new evaluator runs the same text, so that the name Trim is looked up afresh and finds the
    // function just added.
    ScriptEvaluator evaluator(session.env());
    evaluator.run(parseScript(text, "s.om"));
    EXPECT_NE(cacheOf(evaluator.variables(), "c"), nullptr);
}

} // namespace
} // namespace om::server
