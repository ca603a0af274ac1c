#pragma once
// The script language's syntax: one statement per line (a line ending in `\` goes on
// on the next), `name = expression` or a bare expression; calls `f(a, b, name=value)`
// and `c.f(x)`; integers, floats, "strings", true and false; the operators
// `== != < <= > >=`, `+ - ++`, `* / %` (in rising precedence), unary minus and
// parentheses; `#` comments to the end of the line and `/* ... */` comments.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace om::server {

// How deeply calls, methods, parentheses and minus signs may nest in one expression.
inline constexpr int maxExpressionDepth = 1000;

struct SourcePos {
    int line = 0;
    int column = 0; // 1-based, in bytes
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Argument {
    std::string name; // empty for a positional argument
    SourcePos pos;    // of the name, or of the value when positional
    ExprPtr value;
};

struct Expr {
    enum class Kind { Integer, Float, String, Bool, Variable, Call, Negate, Binary };
    Kind kind = Kind::Integer;
    SourcePos pos;
    std::int64_t integer = 0;
    double number = 0;
    bool boolean = false;
    std::string text; // a string's content, a variable's or a function's name, an operator
    std::vector<Argument> arguments;
    bool method = false; // c.f(x): arguments[0] is c
    ExprPtr operand;     // of Negate; the left side of Binary
    ExprPtr right;       // of Binary
};

struct Statement {
    std::string target; // the assigned name; empty for a bare expression
    SourcePos pos;
    ExprPtr value;
};

struct Script {
    std::string path; // as the user gave it, for messages
    std::string text; // the source, which tells copies of one script apart from others
    std::vector<Statement> statements;
};

// Throws ScriptError ("path:line:column: syntax error: ...").
Script parseScript(const std::string& text, const std::string& path);

// Reads and parses a script file; throws ScriptError when it cannot be read.
Script readScript(const std::string& path);

// "path:line:column"
std::string positionText(const std::string& path, SourcePos pos);

} // namespace om::server
