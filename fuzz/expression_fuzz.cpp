// Split, validate and evaluate any text, as om_lut and om_lutxy do, and check what
// must hold for every expression: validation agrees with evaluation whatever the
// variable values, every value becomes a byte without fault, and the compiled
// program (each build of its loops the processor runs) gives the evaluator's values
// bit for bit.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/debug_log.h"
#include "expression/expression.h"
#include "expression/program.h"
#include "expression/tokenizer.h"
#include "kernels/cpu_features.h"

namespace {

int messages = 0;

void countMessage(const char*) { ++messages; }

void require(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    om::setDebugSink(&countMessage);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    om::Tokenizer tokenizer = om::makeOperatorTokenizer();
    tokenizer.addToken(om::variableX()).addToken(om::variableY());
    tokenizer.split(text, " ");
    for (const om::Token& token : tokenizer.tokens()) {
        require(!token.name.empty() && token.name.find(' ') == std::string::npos);
        require(token.kind != om::TokenKind::Unknown);
        (void)om::toByte(om::tokenValue(token));
    }

    om::Expression expression(tokenizer.tokens());
    const bool valid = expression.isValid();
    static constexpr double values[] = {0, 1, 127.5, 255, -1, 1e300};
    constexpr std::size_t count = std::size(values) * std::size(values);
    double xs[count], ys[count], results[count];
    std::size_t i = 0;
    for (double x : values) {
        for (double y : values) {
            messages = 0;
            const double result = expression.setVariable("x", x).setVariable("y", y).evaluate();
            // One message exactly when the sequence is malformed, whatever the values.
            require(messages == (valid ? 0 : 1));
            if (!valid) require(result == -1);
            (void)om::toByte(result);
            xs[i] = x, ys[i] = y, results[i++] = result;
        }
    }
    const om::Program program(expression);
    for (const bool avx2 : {false, om::cpu::widest() == om::InstructionSet::Avx2}) {
        double compiled[count];
        program.evaluate(xs, ys, compiled, count, avx2);
        require(std::memcmp(compiled, results, sizeof results) == 0);
    }
    require(expression.isValid() == valid);
    return 0;
}
