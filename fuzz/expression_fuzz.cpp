// Split, validate and evaluate any text, as om_lut and om_lutxy do, and check what
// must hold for every expression: validation agrees with evaluation whatever the
// variable values, and every value becomes a byte without fault.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/debug_log.h"
#include "expression/expression.h"
#include "expression/tokenizer.h"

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
    for (double x : values) {
        for (double y : values) {
            messages = 0;
            const double result = expression.setVariable("x", x).setVariable("y", y).evaluate();
            // One message exactly when the sequence is malformed, whatever the values.
            require(messages == (valid ? 0 : 1));
            if (!valid) require(result == -1);
            (void)om::toByte(result);
        }
    }
    require(expression.isValid() == valid);
    return 0;
}
