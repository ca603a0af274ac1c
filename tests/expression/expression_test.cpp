/*
 * Checks the path from expression text to a value: a Tokenizer splits the text and classifies each
 * word against its dictionary, an Expression takes the tokens, and evaluate runs them on a stack
 * in reverse-Polish order. A word the dictionary lacks becomes a number, so a misspelt name gives
 * 0 instead of an error. Truth is 1 and falsehood -1, and a malformed sequence evaluates to -1
 * with one debug message. The tokenizer, tokenValue and toByte are also tested directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "expression/expression.h"
#include "expression/tokenizer.h"
#include "tests/support/debug_capture.h"

namespace om {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Variables have to be added before split, which classifies the words. The tokenizer is destroyed
// on return, so the Expression must not depend on its token list. Without withY, y is an unknown
// word and reads as 0.
Expression compile(const std::string& text, bool withY = true)
{
    Tokenizer tokenizer = makeOperatorTokenizer();
    tokenizer.addToken(variableX());
    if (withY) tokenizer.addToken(variableY());
    return Expression(tokenizer.split(text, " ").tokens());
}

double eval(const std::string& text, double x = 0, double y = 0)
{
    Expression e = compile(text);
    e.setVariable("x", x).setVariable("y", y);
    EXPECT_TRUE(e.isValid()) << text;
    return e.evaluate();
}

void expectSame(double expected, double actual, const std::string& what)
{
    // NaN compares unequal to itself, so it needs its own check. Other values are compared
    // exactly, without a tolerance.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << " gave " << actual;
    else
        EXPECT_EQ(expected, actual) << what;
}

struct ValueCase {
    const char* text;
    double expected;
};

TEST(ExpressionTest, OperatorsGiveTheirValues)
{
    // A condition holds when its value is above 0, so 0, -1 and NaN each make "?" pick its last
    // operand. "&!" wants a true left side and a false right side, yet NaN on the right gives -1.
    // For "%", 7.6 rounds to 8 and 8 % 2 is 0, while 0.4 rounds to 0, a zero divisor that also
    // gives 0.
    const ValueCase cases[] = {
        {"1 2 +", 3}, {"5 3 -", 2}, {"4 2.5 *", 10}, {"7 2 /", 3.5},
        {"1 0 /", inf}, {"-1 0 /", -inf}, {"0 0 /", nan},
        {"2 0.5 ^", std::sqrt(2.0)}, {"2 10 ^", 1024},
        {"1 2 3 ?", 2}, {"0 2 3 ?", 3}, {"-1 2 3 ?", 3}, {"0 0 / 2 3 ?", 3},
        {"5 3 >", 1}, {"3 5 >", -1}, {"3 3 >=", 1}, {"3 3 <", -1}, {"3 3 <=", 1}, {"2 3 <", 1},
        {"3 3 ==", 1}, {"3 3 !=", -1}, {"0 0 / 0 0 / ==", -1}, {"0 0 / 1 !=", 1},
        {"0 0 / 1 <", -1}, {"1 0 0 / >=", -1},
        {"1 -1 &", -1}, {"1 1 &", 1}, {"1 0 &!", 1}, {"1 1 &!", -1}, {"1 0 0 / &!", -1},
        {"0 0 |", -1}, {"0 2 |", 1},
        {"1 0 \xB0", 1}, {"0 1 \xB0", 1}, {"1 1 \xB0", -1}, {"0 0 \xB0", -1},
        {"0 0 / 0 \xB0", -1}, {"0 0 / 1 \xB0", -1},
        // "%" rounds each operand half up toward zero first: -8 becomes -7.
        {"7 2 %", 1}, {"-8 3 %", -1}, {"-7 2 %", 0}, {"7.6 2 %", 0}, {"-1.6 5 %", -1},
        {"7 -3 %", 1}, {"4294967303 5 %", 2}, // low 32 bits of 2^32 + 7
        {"7 0 %", 0}, {"7 0.4 %", 0}, {"-2147483648 -1 %", 0}, {"2147483648 -1 %", 0},
        {"0 0 / 3 %", 0}, {"1e300 7 %", 0}, {"7 1e300 %", 0},
        // Reverse-Polish operand order.
        {"10 4 -", 6}, {"1 2 - 3 -", -4}, {"1 2 3 - -", 2}, {"8 2 /", 4},
    };
    for (const auto& c : cases) expectSame(c.expected, eval(c.text), c.text);
}

TEST(ExpressionTest, PiAndFunctionsAreWords)
{
    // pi is the value 3.1415927, so the expected sine uses the same literal, multiplied and
    // divided in the same order, to come out exactly equal. 2 lies outside the domain of acos and
    // gives NaN.
    const ValueCase cases[] = {
        {"pi", 3.1415927}, {"0 cos", 1}, {"0 sin", 0}, {"1 tan", std::tan(1.0)},
        {"1 exp log", 1}, {"-3 abs", 3}, {"1 atan", std::atan(1.0)}, {"1 acos", 0},
        {"1 asin", std::asin(1.0)}, {"2 acos", nan}, {"0 log", -inf},
        {"x pi * 255 / sin", std::sin(51 * 3.1415927 / 255)},
    };
    for (const auto& c : cases) expectSame(c.expected, eval(c.text, 51), c.text);
    // Case-sensitive like every word: these are numbers.
    expectSame(0, eval("PI"), "PI");
    // SIN reads as the number 0, which leaves two values on the stack.
    EXPECT_FALSE(compile("1 SIN").isValid());
}

TEST(ExpressionTest, VariablesTakeTheirValues)
{
    expectSame(200, eval("x y +", 120, 80), "x y +");
    expectSame(-2, eval("x x - y -", 7, 2), "x x - y -");
    Expression e = compile("x X + xx +");
    EXPECT_EQ(0, e.evaluate()) << "variables start at 0; X and xx are numbers";
    // z is not in the dictionary, so setting it has no effect on the result.
    EXPECT_EQ(9, e.setVariable("x", 9).setVariable("z", 5).evaluate());
    EXPECT_EQ(9, e.evaluate()) << "repeated evaluation gives the same value";
    Expression lutOnly = compile("x y -", false);
    EXPECT_EQ(40, lutOnly.setVariable("x", 40).setVariable("y", 30).evaluate()) << "y is no variable here";
}

TEST(ExpressionTest, MalformedSequencesReportOnce)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // A valid sequence leaves exactly one value. In "1 2 3 ? 4" the "?" leaves 2 and the 4 makes
    // it two; in "1 2 + +" the first "+" leaves 3 and the second lacks an operand. The tab case is
    // one word, so "*" finds a single value.
    const Case cases[] = {
        {"", "no values left on the stack"},
        {"     ", "no values left on the stack"},
        {"x x", "still some value on the stack"},
        {"1 2 3 ? 4", "still some value on the stack"},
        {"+", "unvalid expression : not enough values stacked"},
        {"x +", "unvalid expression : not enough values stacked"},
        {"1 2 ?", "unvalid expression : not enough values stacked"},
        {"sin", "unvalid expression : not enough values stacked"},
        {"1 2 + +", "unvalid expression : not enough values stacked"},
        {"x\t2 *", "unvalid expression : not enough values stacked"},
    };
    for (const auto& c : cases) {
        Expression e = compile(c.text);
        test::DebugCapture capture;
        EXPECT_FALSE(e.isValid()) << c.text;
        EXPECT_TRUE(capture.messages().empty()) << "isValid is silent: " << c.text;
        // -1 is also the regular result of a false comparison, so the return value alone does not
        // reveal an error; isValid does.
        EXPECT_EQ(-1, e.evaluate()) << c.text;
        ASSERT_EQ(1u, capture.messages().size()) << c.text;
        EXPECT_EQ(c.message, capture.messages()[0]) << c.text;
    }
    // A valid sequence stays valid after a failed one on the same storage.
    Expression e = compile("x 2 *");
    test::DebugCapture capture;
    EXPECT_EQ(6, e.setVariable("x", 3).evaluate());
    EXPECT_TRUE(capture.messages().empty());
}

TEST(TokenizerTest, SplitsOnSpacesOnly)
{
    Tokenizer t = makeOperatorTokenizer();
    t.addToken(variableX());
    // The token list belongs to the tokenizer and the next split replaces it, so these checks must
    // come before that call.
    const auto& tokens = t.split("   x   2  * ", " ").tokens();
    ASSERT_EQ(3u, tokens.size());
    EXPECT_EQ(TokenKind::Variable, tokens[0].kind);
    EXPECT_EQ("x", tokens[0].name);
    EXPECT_EQ(TokenKind::Number, tokens[1].kind);
    EXPECT_EQ(2, tokens[1].value);
    EXPECT_EQ(TokenKind::Operator, tokens[2].kind);
    EXPECT_EQ(2, tokens[2].arity);

    const auto& tabbed = t.split("x\t2 *", " ").tokens();
    ASSERT_EQ(2u, tabbed.size());
    EXPECT_EQ(TokenKind::Number, tabbed[0].kind);
    // The tab stays inside the word, and reading it as a number stops at the x, which leaves 0.
    EXPECT_EQ("x\t2", tabbed[0].name);
    EXPECT_EQ(0, tabbed[0].value);

    EXPECT_TRUE(t.split("", " ").tokens().empty());
    EXPECT_TRUE(t.split("    ", " ").tokens().empty());
    EXPECT_EQ(1u, t.split("x", " ").tokens().size()) << "a split replaces the previous list";
    // Each character of the second argument is a separator on its own.
    EXPECT_EQ(3u, t.split("1,2;3", ",;").tokens().size());
}

TEST(TokenizerTest, DictionaryOrderAndFirstMatch)
{
    const char* expected[] = {"+", "/", "*", "-", "%", "^", "==", "!=", "<=", "<",
                              ">=", ">", "&", "|", "&!", "\xB0", "?"};
    Tokenizer t = makeOperatorTokenizer();
    // More entries, such as the functions and pi, may follow the 17 operators. ASSERT keeps the
    // loop inside the list.
    ASSERT_GE(t.dictionary().size(), 17u);
    for (std::size_t i = 0; i < 17; ++i) {
        EXPECT_EQ(expected[i], t.dictionary()[i].name) << i;
        EXPECT_EQ(TokenKind::Operator, t.dictionary()[i].kind) << i;
        EXPECT_EQ(i == 16 ? 3 : 2, t.dictionary()[i].arity) << i;
    }
    EXPECT_TRUE(t.split("", " ").tokens().empty());
    // The first entry of a name wins: a later "x" does not shadow the earlier one.
    t.addToken(Token{TokenKind::Variable, "x", 0, 0, nullptr});
    t.addToken(Token{TokenKind::Number, "x", 0, 42, nullptr});
    EXPECT_EQ(TokenKind::Variable, t.lookup("x").kind);
    // Exact bytes: a longer or shorter word is a number.
    EXPECT_EQ(TokenKind::Number, t.lookup("==="). kind);
    EXPECT_EQ(TokenKind::Number, t.lookup("=").kind);
    EXPECT_EQ(TokenKind::Number, t.lookup("\xC2\xB0").kind) << "UTF-8 degree sign is not the operator";
}

TEST(TokenValueTest, ValuesOutsideAnExpression)
{
    Tokenizer t = makeOperatorTokenizer();
    t.addToken(variableX());
    // Operators and functions give the value they have when each operand is 0: "==" gives 1, "cos"
    // gives 1, and "/" gives 0 / 0 = NaN.
    const ValueCase cases[] = {
        {"-", 0}, {"-5", -5}, {"==", 1}, {"<", -1}, {"?", 0}, {"|", -1}, {"0.25", 0.25},
        {"x", 0}, {"cos", 1}, {"pi", 3.1415927}, {"/", nan}, {"%", 0},
    };
    for (const auto& c : cases) expectSame(c.expected, tokenValue(t.lookup(c.text)), c.text);
    // A default token and an operator without a function have nothing to compute; both give -1.
    EXPECT_EQ(-1, tokenValue(Token{}));
    EXPECT_EQ(-1, tokenValue(Token{TokenKind::Operator, "broken", 2, 0, nullptr}));
}

TEST(ToByteTest, ClampsAndRoundsHalfUp)
{
    // Huge values and infinities must be clamped before the conversion, since turning an
    // out-of-range double into an integer is undefined in C++. 254.4 stays 254 while 254.5 becomes
    // 255, and NaN has to end up at 0.
    const struct {
        double value;
        int expected;
    } cases[] = {
        {-0.1, 0}, {-1, 0}, {-0.0, 0}, {0, 0}, {0.49, 0}, {0.5, 1}, {1.5, 2}, {127.5, 128},
        {254.4, 254}, {254.5, 255}, {255, 255}, {255.3, 255}, {1e300, 255},
        {inf, 255}, {-inf, 0}, {nan, 0}, {-nan, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, toByte(c.value)) << c.value;
}

} // namespace
} // namespace om
