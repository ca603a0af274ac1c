/*
 * Defines the words of the expression language as token descriptors, where an operator's token
 * points to a function over three doubles. Two tables, the core operators and the extra words, are
 * built once and handed out by reference. The function pointer also serves as an operator's
 * identity: a token's pointer can be turned back into an operator code. Comparisons and logical
 * operators answer 1 or -1, and the logical ones read a value above 0 as true.
 */
#include "expression/operators.h"

#include <cmath>
#include <cstdint>

namespace om {

namespace {

// False is -1 rather than 0, but since operands are tested with "> 0", a plain 0 counts as false
// too.
constexpr double True = 1.0;
constexpr double False = -1.0;

double truth(bool b) { return b ? True : False; }

// An operand of "%": rounded half up by truncation toward zero to 64 bits, values
// that do not fit (and not-a-number) counting as 0, then the low 32 bits as signed.
std::int32_t remainderOperand(double v)
{
    // Adding 0.5 before the truncating cast does the rounding: 2.5 becomes 3.0 and then 3, while
    // 2.4 becomes 2.9 and then 2.
    const double w = v + 0.5;
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The test is negated so that not-a-number, which fails both comparisons, returns 0 as well.
    // The upper bound is exclusive because 2^63 itself does not fit, and casting a value outside
    // the range would be undefined.
    if (!(w >= -limit && w < limit)) return 0;
    const auto wide = static_cast<std::int64_t>(w);
    // Going through unsigned types keeps the low 32 bits by wrapping: 4294967297 becomes 1, and
    // 2147483648 becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

double opAdd(double a, double b, double) { return a + b; }
double opDivide(double a, double b, double) { return a / b; }
double opMultiply(double a, double b, double) { return a * b; }
double opSubtract(double a, double b, double) { return a - b; }
double opRemainder(double a, double b, double)
{
    const std::int64_t x = remainderOperand(a);
    const std::int64_t y = remainderOperand(b);
    // No remainder exists for a zero divisor: it gives 0. In 64 bits the one
    // overflowing 32-bit case, -2147483648 % -1, is simply 0.
    if (y == 0) return 0.0;
    // The remainder takes the sign of x: x = -7 and y = 3 give -1.
    return static_cast<double>(x % y);
}
double opPower(double a, double b, double) { return std::pow(a, b); }
double opEqual(double a, double b, double) { return truth(a == b); }
double opNotEqual(double a, double b, double) { return truth(a != b); }
double opLessEqual(double a, double b, double) { return truth(a <= b); }
double opLess(double a, double b, double) { return truth(a < b); }
double opGreaterEqual(double a, double b, double) { return truth(a >= b); }
double opGreater(double a, double b, double) { return truth(a > b); }
double opAnd(double a, double b, double) { return truth(a > 0 && b > 0); }
double opOr(double a, double b, double) { return truth(a > 0 || b > 0); }
// Not-a-number is neither above 0 nor at most 0, so a not-a-number b gives false here even when a
// is true. Writing the second test as !(b > 0) would change that, and the same holds for opXor.
double opAndNot(double a, double b, double) { return truth(a > 0 && b <= 0); }
double opXor(double a, double b, double) { return truth((a > 0 && b <= 0) || (a <= 0 && b > 0)); }
// A condition of 0 or not-a-number picks c, just as -1 does.
double opSelect(double a, double b, double c) { return a > 0 ? b : c; }

double opCos(double a, double, double) { return std::cos(a); }
double opSin(double a, double, double) { return std::sin(a); }
double opTan(double a, double, double) { return std::tan(a); }
double opLog(double a, double, double) { return std::log(a); }
double opExp(double a, double, double) { return std::exp(a); }
double opAbs(double a, double, double) { return std::fabs(a); }
double opAtan(double a, double, double) { return std::atan(a); }
double opAcos(double a, double, double) { return std::acos(a); }
double opAsin(double a, double, double) { return std::asin(a); }

// The arity says how many of the function's three arguments count; functions of lower arity ignore
// the rest. The value field stays 0 because an operator's result comes from its function.
Token op(const char* name, std::int32_t arity, TokenOperation operation)
{
    return Token{TokenKind::Operator, name, arity, 0.0, operation};
}

std::vector<Token> buildCore()
{
    return {
    op("+", 2, opAdd),         op("/", 2, opDivide),        op("*", 2, opMultiply),
    op("-", 2, opSubtract),    op("%", 2, opRemainder),     op("^", 2, opPower),
    op("==", 2, opEqual),      op("!=", 2, opNotEqual),     op("<=", 2, opLessEqual),
    op("<", 2, opLess),        op(">=", 2, opGreaterEqual), op(">", 2, opGreater),
    op("&", 2, opAnd),         op("|", 2, opOr),            op("&!", 2, opAndNot),
    op("\xB0", 2, opXor),      op("?", 3, opSelect),
    };
}

std::vector<Token> buildExtra()
{
    return {
    // The constant as users have always had it: the double nearest 3.1415927.
    Token{TokenKind::Number, "pi", 0, 3.1415927, nullptr},
    op("cos", 1, opCos),   op("sin", 1, opSin),   op("tan", 1, opTan),
    op("log", 1, opLog),   op("exp", 1, opExp),   op("abs", 1, opAbs),
    op("atan", 1, opAtan), op("acos", 1, opAcos), op("asin", 1, opAsin),
    };
}

// Touched at load time below, so the descriptors exist before any filter is built;
// function statics keep other translation units' initialisers safe too.
[[maybe_unused]] const bool builtAtLoad = (coreOperators(), extraWords(), true);

} // namespace

const std::vector<Token>& coreOperators()
{
    static const std::vector<Token> core = buildCore();
    return core;
}

const std::vector<Token>& extraWords()
{
    static const std::vector<Token> extra = buildExtra();
    return extra;
}

// Finds the code by comparing function addresses, so a row must name the very function that the
// token tables use. Remainder, power and the functions other than abs have no row and answer
// Other, as does a null pointer. A caller that gets Other has to go through the pointer itself.
OperatorCode operatorCode(TokenOperation operation)
{
    struct Known {
        TokenOperation operation;
        OperatorCode code;
    };
    static constexpr Known known[] = {
        {opAdd, OperatorCode::Add},
        {opSubtract, OperatorCode::Subtract},
        {opMultiply, OperatorCode::Multiply},
        {opDivide, OperatorCode::Divide},
        {opEqual, OperatorCode::Equal},
        {opNotEqual, OperatorCode::NotEqual},
        {opLess, OperatorCode::Less},
        {opLessEqual, OperatorCode::LessEqual},
        {opGreater, OperatorCode::Greater},
        {opGreaterEqual, OperatorCode::GreaterEqual},
        {opAnd, OperatorCode::And},
        {opOr, OperatorCode::Or},
        {opAndNot, OperatorCode::AndNot},
        {opXor, OperatorCode::Xor},
        {opSelect, OperatorCode::Select},
        {opAbs, OperatorCode::Abs},
    };
    for (const Known& k : known)
        if (k.operation == operation) return k.code;
    return OperatorCode::Other;
}

double tokenValue(const Token& token)
{
    switch (token.kind) {
    case TokenKind::Number:
    case TokenKind::Variable:
        return token.value;
    case TokenKind::Operator:
        // The result depends on the operator: "+" gives 0, "==" gives 1, "<" gives -1, and "/"
        // divides 0 by 0 and gives not-a-number.
        return token.operation ? token.operation(0.0, 0.0, 0.0) : -1.0;
    default:
        return -1.0;
    }
}

std::uint8_t toByte(double v)
{
    if (v < 0) return 0;
    if (v > 255) return 255;
    if (std::isnan(v)) return 0; // compares false above; converting it would be undefined
    // The earlier tests leave v between 0 and 255, so the sum is at most 255.5 and the cast cannot
    // leave the byte range: 127.5 becomes 128, and 255 stays 255.
    return static_cast<std::uint8_t>(v + 0.5);
}

} // namespace om
