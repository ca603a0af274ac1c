#pragma once
// Words of the expression language: numbers, operators and variables.

#include <cstdint>
#include <string>

namespace om {

enum class TokenKind : std::int32_t {
    Number,
    Operator,
    Variable,
    Unknown, // only the answer of a dictionary search that found nothing
};

using TokenOperation = double (*)(double a, double b, double c);

struct Token {
    TokenKind kind = TokenKind::Unknown;
    std::string name;
    std::int32_t arity = 0; // values taken from the stack
    double value = 0.0;     // a number's value, a variable's current value
    TokenOperation operation = nullptr;
};

// A token's value outside an expression: a number's or variable's value; an
// operator applied to 0, 0, 0; -1 for anything else.
double tokenValue(const Token& token);

// An evaluation result as a sample: below 0 gives 0, above 255 gives 255, otherwise
// rounded half up; not-a-number gives 0.
std::uint8_t toByte(double v);

} // namespace om
