// The compiled program against the evaluator it stands in for.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "expression/expression.h"
#include "expression/program.h"
#include "expression/sample_scale.h"
#include "expression/tokenizer.h"
#include "kernels/cpu_features.h"

namespace om {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

Expression compile(const std::string& text)
{
    Tokenizer tokenizer = makeOperatorTokenizer();
    tokenizer.addToken(variableX()).addToken(variableY());
    return Expression(tokenizer.split(text, " ").tokens());
}

// The builds of the program's loops this processor runs: the baseline one, and the
// AVX2 one where it is built and runs.
std::vector<bool> loopBuilds()
{
    if (cpu::widest() == InstructionSet::Avx2) return {false, true};
    return {false};
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each operator with values that reach its odd cases (NaN, infinities, signed zeros,
// ties), in expressions that mix inputs and numbers so that nothing folds away.
TEST(ProgramTest, MatchesTheEvaluatorBitForBit)
{
    const char* texts[] = {
        "x", "y", "x y +", "x y -", "x y *", "x y /", "y x /", "x y %", "x y ^", "x 0.5 ^",
        "x y ==", "x y !=", "x y <", "x y <=", "x y >", "x y >=",
        "x y &", "x y |", "x y &!", "x y \xB0", "x y x ?", "y 1 2 ?", "x abs", "x sin", "y cos", "x tan",
        "x log", "x exp", "x atan", "x acos", "y asin",
        "x y + 2 / x y - abs *", "x 128 > 255 0 ?", "x pi * 255 / sin 255 *",
        "x x x x x + + + +", "x y - y x - * 1 2 3 + + / x y % y x % - ^",
        "x 0.25 /", "y -4 /", "x 3 /", "x 1e-310 /", "x 0.5 1024 ^ /",
        "1 2 + x *", "3 4 ?", "7", "x y z", "x +", "",
    };
    const std::vector<double> values = {nan, inf, -inf, -0.0, 0.0, -1.0, 1.0, 0.5, -0.5, 2.0, 3.0, 7.6, 128.0,
                                        255.0, 1e300, -2147483648.0, 0.3, 1.0 / 3};
    std::vector<double> xs, ys;
    for (double a : values)
        for (double b : values) xs.push_back(a), ys.push_back(b);
    // And enough ordinary pairs to run several blocks, one of them partial.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> uniform(-300, 300);
    while (xs.size() < 3 * Program::blockSize + 17) xs.push_back(uniform(random)), ys.push_back(uniform(random));

    for (const bool avx2 : loopBuilds()) {
        for (const char* text : texts) {
            Expression expression = compile(text);
            const Program program(expression);
            std::vector<double> out(xs.size());
            program.evaluate(xs.data(), ys.data(), out.data(), xs.size(), avx2);
            const bool valid = expression.isValid();
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const double want = valid ? expression.setVariable("x", xs[i]).setVariable("y", ys[i]).evaluate() : -1.0;
                ASSERT_TRUE(sameBits(want, out[i])) << "\"" << text << "\" at x " << xs[i] << " y " << ys[i] << ": "
                                                    << want << " vs " << out[i] << (avx2 ? " (AVX2)" : "");
            }
        }
    }
}

TEST(ProgramTest, NumbersFoldAndYDefaultsToZero)
{
    const struct {
        const char* text;
        std::size_t steps;
    } cases[] = {{"x 2 3 * +", 1}, {"2 3 * 1 + pi sin *", 0}, {"x y + 2 /", 2}, {"x", 0}};
    for (const auto& c : cases) EXPECT_EQ(c.steps, Program(compile(c.text)).stepCount()) << c.text;

    const Program program(compile("x y - 10 +"));
    const double xs[3] = {1, 2, 3};
    double out[3];
    program.evaluate(xs, nullptr, out, 3);
    EXPECT_EQ(11, out[0]);
    EXPECT_EQ(13, out[2]);
}

// The plane form: rows of 16-bit samples with a pitch, in place, with and without a
// second plane, in both scales; nothing past a row's width is written.
TEST(ProgramTest, MapsPlanesOfSamples)
{
    // A partial block at each row's end; random bytes, so that many samples lie above
    // the depth's maximum at 12 and 14 bits.
    const int width = 300, height = 3, pitch = 2 * width + 10;
    Expression expression = compile("x y 2 * + 3 / x 0.01 * sin +");
    const Program program(expression);
    std::mt19937 random(9);
    for (const SampleScale scale : {SampleScale{12, false}, SampleScale{16, false}, SampleScale{14, true}})
        for (const bool withSecond : {true, false})
            for (const bool avx2 : loopBuilds()) {
                SCOPED_TRACE(std::to_string(scale.bits) + (withSecond ? " with y" : "") + (avx2 ? " AVX2" : ""));
                std::vector<std::uint8_t> dst(pitch * height), src(pitch * height);
                for (auto& b : dst) b = static_cast<std::uint8_t>(random());
                for (auto& b : src) b = static_cast<std::uint8_t>(random());
                const std::vector<std::uint8_t> before = dst;
                program.mapPlane(dst.data(), pitch, withSecond ? src.data() : nullptr, pitch, width, height, scale, avx2);
                for (int row = 0; row < height; ++row) {
                    for (int i = 0; i < width; ++i) {
                        std::uint16_t d, s = 0, got;
                        std::memcpy(&d, &before[row * pitch + 2 * i], 2);
                        if (withSecond) std::memcpy(&s, &src[row * pitch + 2 * i], 2);
                        std::memcpy(&got, &dst[row * pitch + 2 * i], 2);
                        expression.setVariable("x", scale.toVariable(d));
                        expression.setVariable("y", withSecond ? scale.toVariable(s) : 0.0);
                        ASSERT_EQ(scale.toSample(expression.evaluate()), got) << "row " << row << " at " << i;
                    }
                    for (int b = 2 * width; b < pitch; ++b) ASSERT_EQ(before[row * pitch + b], dst[row * pitch + b]);
                }
            }
}

// x and y of every sample a depth holds, in the 8-bit scale, as the evaluator takes
// them: the expression's result is x's and y's last bits (a one-bit change in either
// changes it), so the loops' own conversion of samples, which at
// 16 bits multiplies by the reciprocal of M instead of dividing, is checked exactly.
TEST(ProgramTest, ReadsEverySampleOfADepthAsTheEvaluator)
{
    // v 2^20 * less its integer part (% truncates to integers), times 2^40: the low bits
    // of v's last 8 bits of mantissa for every v from 2^-8 up, as 0..255.
    const std::string x = "x 1048576 * x 1048576 * 1073741824 % - 1099511627776 *";
    const std::string y = "y 1048576 * y 1048576 * 1073741824 % - 1099511627776 * 3 *";
    Expression expression = compile(x + " " + y + " + 256 % 256 + 256 %");
    const Program program(expression);
    for (const int bits : {12, 14, 16}) {
        const SampleScale scale{bits, false};
        const int width = 256, height = 256, pitch = 2 * width;
        std::vector<std::uint16_t> dst(width * height), src(width * height);
        for (int i = 0; i < width * height; ++i) {
            dst[i] = static_cast<std::uint16_t>(i);
            src[i] = static_cast<std::uint16_t>(width * height - 1 - i);
        }
        for (const bool avx2 : loopBuilds()) {
            SCOPED_TRACE(std::to_string(bits) + (avx2 ? " AVX2" : ""));
            std::vector<std::uint16_t> out = dst;
            program.mapPlane(reinterpret_cast<std::uint8_t*>(out.data()), pitch,
                             reinterpret_cast<const std::uint8_t*>(src.data()), pitch, width, height, scale, avx2);
            for (int i = 0; i < width * height; ++i) {
                expression.setVariable("x", scale.toVariable(dst[i]));
                expression.setVariable("y", scale.toVariable(src[i]));
                ASSERT_EQ(scale.toSample(expression.evaluate()), out[i]) << "x " << dst[i] << " y " << src[i];
            }
        }
    }
}

} // namespace
} // namespace om
