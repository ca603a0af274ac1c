#pragma once
// Evaluates a reverse-Polish token list over doubles.

#include <string_view>
#include <vector>

#include "expression/token.h"

namespace om {

class Expression {
public:
    explicit Expression(std::vector<Token> tokens);

    // Sets every variable token of that name; chains.
    Expression& setVariable(std::string_view name, double value);
    // The single value left on the stack, or -1 after a debug message when the
    // sequence is malformed.
    double evaluate();
    // True when the sequence leaves exactly one value; no message.
    bool isValid();

    const std::vector<Token>& tokens() const { return tokens_; }

private:
    std::vector<Token> tokens_;
    std::vector<double> stack_; // kept between evaluations: no allocation per call
};

} // namespace om
