#include "expression/expression.h"

#include <algorithm>

#include "base/debug_log.h"

namespace om {

namespace {

enum class Outcome { Value, TooFewOperands, Empty, Leftover };

// One walk over the tokens; the stack never holds more values than there are
// tokens, so the storage sized once by the constructor is all it needs.
Outcome run(const std::vector<Token>& tokens, std::vector<double>& stack, double& result)
{
    double* base = stack.data();
    std::size_t depth = 0;
    for (const Token& token : tokens) {
        if (token.kind != TokenKind::Operator) {
            base[depth++] = token.value;
            continue;
        }
        const std::size_t arity = token.arity > 0 ? static_cast<std::size_t>(token.arity) : 0;
        if (depth < arity) return Outcome::TooFewOperands;
        depth -= arity;
        // Operands in push order: a first, then b, then c.
        const double a = arity > 0 ? base[depth] : 0.0;
        const double b = arity > 1 ? base[depth + 1] : 0.0;
        const double c = arity > 2 ? base[depth + 2] : 0.0;
        base[depth++] = token.operation ? token.operation(a, b, c) : -1.0;
    }
    if (depth == 0) return Outcome::Empty;
    if (depth > 1) return Outcome::Leftover;
    result = base[0];
    return Outcome::Value;
}

} // namespace

Expression::Expression(std::vector<Token> tokens) : tokens_(std::move(tokens))
{
    stack_.resize(std::max<std::size_t>(tokens_.size(), 1));
}

Expression& Expression::setVariable(std::string_view name, double value)
{
    for (Token& token : tokens_)
        if (token.kind == TokenKind::Variable && token.name == name) token.value = value;
    return *this;
}

double Expression::evaluate()
{
    double result = -1.0;
    switch (run(tokens_, stack_, result)) {
    case Outcome::Value:
        return result;
    case Outcome::TooFewOperands:
        debugLog(0, "unvalid expression : not enough values stacked");
        break;
    case Outcome::Empty:
        debugLog(0, "no values left on the stack");
        break;
    case Outcome::Leftover:
        debugLog(0, "still some value on the stack");
        break;
    }
    return -1.0;
}

bool Expression::isValid()
{
    double result = 0.0;
    return run(tokens_, stack_, result) == Outcome::Value;
}

} // namespace om
