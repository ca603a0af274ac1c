#pragma once
// The fixed descriptors of the language, built once at load time.

#include <vector>

#include "expression/token.h"

namespace om {

// The seventeen operators in dictionary order, exclusive or being the byte 0xB0.
const std::vector<Token>& coreOperators();

// "pi" and the nine one-operand functions (cos sin tan log exp abs atan acos asin).
const std::vector<Token>& extraWords();

// The operators whose rule a loop over many values can state directly (and the
// compiler vectorise); Other for the rest (remainder, power, the functions), which
// are evaluated one value at a time through the token's operation.
enum class OperatorCode {
    Other,
    Add,
    Subtract,
    Multiply,
    Divide,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    And,
    Or,
    AndNot,
    Xor,
    Select,
    Abs,
};

// The code of one of the language's operations (Other for any other function).
OperatorCode operatorCode(TokenOperation operation);

} // namespace om
