/*
 * Turns script text into a list of statements, each an expression tree with an optional target
 * variable. Text is first split completely into tokens, then a recursive-descent parser walks them
 * with one forward index, looking at most one token beyond the current one. Errors at either stage
 * throw ScriptError carrying path, line and column, so the first mistake ends the parse and no
 * partial script is returned. Reading from disk is a thin layer in front that limits the size
 * before handing the text on.
 */
#include "frameserver/script/script_syntax.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "frameserver/env/errors.h"
#include "frameserver/sinks/fd_io.h"

namespace om::server {

namespace {

enum class Tok {
    Identifier, Integer, Float, String, LParen, RParen, Comma, Dot, Equals,
    Minus, Plus, PlusPlus, Star, Slash, Percent, EqEq, NotEq, Less, LessEq, Greater, GreaterEq,
    Newline, End
};

// For a String, text is the content without its quotes; for operators it is their spelling, which
// later becomes the text of a Binary node. Newline and End carry an empty text.
struct Token {
    Tok kind;
    std::string text;
    SourcePos pos;
};

// Plain ASCII comparisons keep the result independent of the locale. Bytes of 128 and above are
// therefore no part of a name and are accepted only inside strings and comments.
bool identStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool identChar(char c)
{
    return identStart(c) || (c >= '0' && c <= '9');
}
bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// Operators and punctuation, longest first so that "==" is not read as "=" "=".
constexpr struct {
    const char* text;
    Tok kind;
} symbols[] = {
    {"++", Tok::PlusPlus}, {"==", Tok::EqEq}, {"!=", Tok::NotEq}, {"<=", Tok::LessEq}, {">=", Tok::GreaterEq},
    {"(", Tok::LParen},    {")", Tok::RParen}, {",", Tok::Comma},  {".", Tok::Dot},     {"=", Tok::Equals},
    {"-", Tok::Minus},     {"+", Tok::Plus},   {"*", Tok::Star},   {"/", Tok::Slash},   {"%", Tok::Percent},
    {"<", Tok::Less},      {">", Tok::Greater},
};

class Parser {
public:
    Parser(const std::string& path) : path_(path) {}

    void parse(const std::string& text, std::vector<Statement>& out)
    {
        // Tokenizing first means that a lexical error anywhere, even on the last line, is reported
        // before a grammar error on the first.
        tokenize(text);
        next_ = 0;
        for (;;) {
            while (peek().kind == Tok::Newline) take();
            if (peek().kind == Tok::End) return;
            Statement s;
            s.pos = peek().pos;
            // Looking one token ahead is within bounds: End is the last token, so an Identifier
            // has a successor. "a == b" is not taken for an assignment because "==" is a token of
            // its own.
            if (peek().kind == Tok::Identifier && tokens_[next_ + 1].kind == Tok::Equals) {
                s.target = peek().text;
                // primary() reads these two words as Bool literals, so a variable of that name
                // could not be read back.
                if (s.target == "true" || s.target == "false") fail(peek().pos, "cannot assign to " + s.target);
                next_ += 2;
            }
            s.value = expression("an expression");
            // One statement per line: in "a b" the expression ends after a, and b is refused here
            // instead of starting a second statement.
            if (peek().kind != Tok::Newline && peek().kind != Tok::End)
                fail(peek().pos, "expected the end of the line, found " + describe(peek()));
            out.push_back(std::move(s));
        }
    }

private:
    [[noreturn]] void fail(SourcePos pos, const std::string& why) const
    {
        throw ScriptError(positionText(path_, pos) + ": syntax error: " + why);
    }

    // Newline and End have no text to quote, so they are put into words; a string is marked as
    // such to tell "5" the string from 5 the number.
    static std::string describe(const Token& t)
    {
        switch (t.kind) {
        case Tok::End:
        case Tok::Newline: return "the end of the line";
        case Tok::String: return "the string \"" + t.text + "\"";
        default: return "\"" + t.text + "\"";
        }
    }

    // The whole script into tokens. A line ends a statement unless it ends in "\\" or
    // the line break is inside a /* */ comment.
    void tokenize(const std::string& text)
    {
        tokens_.clear();
        int lineNumber = 1;
        std::size_t lineStart = 0;
        // Columns count bytes from 1, so a tab is one column and a multi-byte UTF-8 character
        // several. With lineStart 10, the byte at index 12 is column 3.
        auto at = [&](std::size_t i) { return SourcePos{lineNumber, static_cast<int>(i - lineStart) + 1}; };
        auto newLine = [&](std::size_t i) {
            ++lineNumber;
            lineStart = i + 1;
        };
        std::size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            const SourcePos pos = at(i);
            if (c == '\n') {
                // Line ends become tokens even inside parentheses, so a call spread over several
                // lines needs a continuation or a block comment around each break.
                tokens_.push_back({Tok::Newline, "", pos});
                newLine(i);
                ++i;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#') {
                while (i < text.size() && text[i] != '\n') ++i;
            } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                const std::size_t close = text.find("*/", i + 2);
                if (close == std::string::npos) fail(pos, "the comment is not closed (missing */)");
                // Line breaks inside the comment advance the line count without producing a
                // Newline token: the statement goes on after the comment, and later positions stay
                // right.
                for (std::size_t k = i; k < close; ++k)
                    if (text[k] == '\n') newLine(k);
                i = close + 2;
            } else if (c == '\\') {
                // Only at the end of a line (spaces and a # comment may follow).
                std::size_t k = i + 1;
                while (k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r')) ++k;
                if (k < text.size() && text[k] == '#')
                    while (k < text.size() && text[k] != '\n') ++k;
                if (k < text.size() && text[k] != '\n')
                    fail(pos, "\"\\\" continues a line only at its end");
                // The break is counted here and skipped below, so no Newline token ends the
                // statement. If the text ends first, i becomes one more than the size, which
                // simply stops the loop.
                if (k < text.size()) newLine(k);
                i = k + 1;
            } else if (identStart(c)) {
                std::size_t j = i;
                while (j < text.size() && identChar(text[j])) ++j;
                tokens_.push_back({Tok::Identifier, text.substr(i, j - i), pos});
                i = j;
            } else if (digit(c) || (c == '.' && i + 1 < text.size() && digit(text[i + 1]))) {
                i = numberToken(text, i, pos);
            } else if (c == '"') {
                std::size_t close = i + 1;
                while (close < text.size() && text[close] != '"' && text[close] != '\n') ++close;
                if (close >= text.size() || text[close] != '"')
                    fail(pos, "the string is not closed on this line (missing \")");
                // Functions take strings as C strings, which would end at the NUL.
                const std::size_t nul = text.find('\0', i + 1);
                // When there is no NUL, find gives npos, which is larger than any value of close,
                // so only a NUL inside this string is refused.
                if (nul < close) fail(at(nul), "a string cannot hold a NUL byte (byte 0)");
                tokens_.push_back({Tok::String, text.substr(i + 1, close - i - 1), pos});
                i = close + 1;
            } else {
                bool found = false;
                for (const auto& sym : symbols) {
                    const std::size_t n = std::char_traits<char>::length(sym.text);
                    // Near the end of the text compare uses the shorter remainder, so a final "="
                    // does not match "==" and goes on to match "=".
                    if (text.compare(i, n, sym.text) == 0) {
                        tokens_.push_back({sym.kind, sym.text, pos});
                        i += n;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    // Plain char may be signed; without the cast a byte such as 195 would be
                    // printed as a negative number.
                    const bool printable = static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127;
                    fail(pos, printable ? std::string("unexpected character \"") + c + "\""
                                        : "unexpected byte " + std::to_string(static_cast<unsigned char>(c)));
                }
            }
        }
        // The parser relies on this closing token: peek() and the one-token lookahead need no
        // bounds check because of it, and take() stays on it.
        tokens_.push_back({Tok::End, "", at(text.size())});
    }

    // Takes the longest number starting at i and returns the index after it. The sign is not
    // included; unary() deals with that.
    std::size_t numberToken(const std::string& line, std::size_t i, SourcePos pos)
    {
        std::size_t j = i;
        bool isFloat = false;
        while (j < line.size() && digit(line[j])) ++j;
        // A dot belongs to the number only when a digit follows. "1.5" is one Float, while "1.f()"
        // gives Integer, Dot and Identifier, a method call on 1.
        if (j + 1 < line.size() && line[j] == '.' && digit(line[j + 1])) {
            isFloat = true;
            ++j;
            while (j < line.size() && digit(line[j])) ++j;
        }
        // The exponent is looked at through k and accepted only if it has a digit. "2e5" becomes a
        // Float; in "2e" j stays before the e, and the check below refuses it.
        if (j < line.size() && (line[j] == 'e' || line[j] == 'E')) {
            std::size_t k = j + 1;
            if (k < line.size() && (line[k] == '+' || line[k] == '-')) ++k;
            if (k < line.size() && digit(line[k])) {
                isFloat = true;
                j = k;
                while (j < line.size() && digit(line[j])) ++j;
            }
        }
        // Without this check "12abc" would split into 12 and abc, and "1.2.3" into 1.2 and .3,
        // giving a confusing error later. The whole run is collected for the message.
        if (j < line.size() && (identChar(line[j]) || (line[j] == '.' && j + 1 < line.size() && digit(line[j + 1])))) {
            std::size_t k = j;
            while (k < line.size() && (identChar(line[k]) || line[k] == '.')) ++k;
            fail(pos, "malformed number \"" + line.substr(i, k - i) + "\"");
        }
        tokens_.push_back({isFloat ? Tok::Float : Tok::Integer, line.substr(i, j - i), pos});
        return j;
    }

    const Token& peek() const { return tokens_[next_]; }
    // The returned reference stays valid after the index moves, since the token list does not
    // change once parsing has begun. At End the index stays put.
    const Token& take() { return tokens_[next_ < tokens_.size() - 1 ? next_++ : next_]; }

    void expect(Tok kind, const std::string& what)
    {
        if (peek().kind != kind) fail(peek().pos, "expected " + what + ", found " + describe(peek()));
        take();
    }

    // Every level of the expression tree is one level of recursion here, in the
    // evaluator and when the tree is freed, so the tree's depth is bounded.
    class Nesting {
    public:
        // Adds its levels to the parser's shared depth_ and gives back exactly as many when it
        // goes out of scope, so sibling arguments do not add up while enclosing ones do.
        Nesting(Parser& p, SourcePos pos) : parser_(p) { deeper(pos); }
        explicit Nesting(Parser& p) : parser_(p) {}
        ~Nesting() { parser_.depth_ -= levels_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        void deeper(SourcePos pos)
        {
            ++levels_;
            if (++parser_.depth_ > maxExpressionDepth)
                parser_.fail(pos, "the expression is nested too deeply (more than " +
                                      std::to_string(maxExpressionDepth) +
                                      " levels of calls, methods, parentheses and minus signs); "
                                      "assign parts of it to variables on earlier lines");
        }

    private:
        Parser& parser_;
        int levels_ = 0;
    };

    // Lowest first: comparisons, then + - ++, then * / %, then unary minus, then
    // method calls. Each operator applied is one level of the tree.
    ExprPtr expression(const std::string& what)
    {
        // One level for the expression itself, then one for each binary operator in it: by its end
        // "a + b + c" holds three. They are released when the expression returns.
        Nesting nesting(*this, peek().pos);
        return binary(0, what, nesting);
    }

    static int precedence(Tok kind)
    {
        switch (kind) {
        case Tok::EqEq:
        case Tok::NotEq:
        case Tok::Less:
        case Tok::LessEq:
        case Tok::Greater:
        case Tok::GreaterEq: return 1;
        case Tok::Plus:
        case Tok::Minus:
        case Tok::PlusPlus: return 2;
        case Tok::Star:
        case Tok::Slash:
        case Tok::Percent: return 3;
        default: return 0;
        }
    }

    // Level 0 handles comparisons, 1 the additive and 2 the multiplicative operators. The right
    // side is parsed one level higher and the loop extends the left, so "a - b - c" becomes (a -
    // b) - c, and in "a - b * c" the product is the right side of the minus.
    ExprPtr binary(int level, const std::string& what, Nesting& nesting)
    {
        if (level == 3) return unary(what);
        ExprPtr left = binary(level + 1, what, nesting);
        while (precedence(peek().kind) == level + 1) {
            // Loops build depth without recursing, so a long chain of operators has to be counted
            // explicitly. Counting before the node is made stops the chain at the limit.
            nesting.deeper(peek().pos);
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Binary;
            e->pos = peek().pos;
            e->text = take().text;
            e->operand = std::move(left);
            e->right = binary(level + 1, "a value after \"" + e->text + "\"", nesting);
            left = std::move(e);
        }
        return left;
    }

    ExprPtr unary(const std::string& what)
    {
        if (peek().kind == Tok::Minus) {
            const SourcePos pos = take().pos;
            // A negative literal is one number, so that the most negative integer can be written.
            if ((peek().kind == Tok::Integer || peek().kind == Tok::Float) && tokens_[next_ + 1].kind != Tok::Dot) {
                ExprPtr e = number(take(), true);
                // number() set the position of the digits; errors about the value should point at
                // the minus sign.
                e->pos = pos;
                return e;
            }
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Negate;
            e->pos = pos;
            const Nesting nesting(*this, pos);
            e->operand = unary("a number after \"-\"");
            return e;
        }
        return postfix(what);
    }

    ExprPtr postfix(const std::string& what)
    {
        // Starts with no levels, so a value without method calls costs nothing here. Each dot adds
        // one, held until the chain ends: in "a.f().g(x)" x is parsed with two more levels than a.
        Nesting nesting(*this);
        ExprPtr e = primary(what);
        while (peek().kind == Tok::Dot) {
            // The call wraps the chain so far: its arguments sit one level deeper.
            nesting.deeper(peek().pos);
            take();
            if (peek().kind != Tok::Identifier)
                fail(peek().pos, "expected a function name after \".\", found " + describe(peek()));
            auto call = std::make_unique<Expr>();
            call->kind = Expr::Kind::Call;
            call->pos = peek().pos;
            call->text = take().text;
            call->method = true;
            // The value before the dot becomes the first positional argument, so "a.f(b)" has the
            // same arguments as "f(a, b)"; the method flag records which form was written. Its
            // position is copied before the pointer is moved away.
            Argument receiver;
            receiver.pos = e->pos;
            receiver.value = std::move(e);
            call->arguments.push_back(std::move(receiver));
            // Checked before arguments(), which would also refuse this but with a message that
            // does not name the function.
            if (peek().kind != Tok::LParen)
                fail(peek().pos, "expected \"(\" after " + call->text + " (a call needs parentheses, even when empty)");
            arguments(*call);
            e = std::move(call);
        }
        return e;
    }

    ExprPtr number(const Token& t, bool negative)
    {
        auto e = std::make_unique<Expr>();
        e->pos = t.pos;
        const std::string text = (negative ? "-" : "") + t.text;
        if (t.kind == Tok::Integer) {
            e->kind = Expr::Kind::Integer;
            // The sign is part of the text being converted, so -2147483648 fits while 2147483648
            // is refused. The end pointer must reach the end of the text, which rules out a
            // partial conversion.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), e->integer);
            if (error != std::errc() || end != text.data() + text.size() || e->integer < INT32_MIN ||
                e->integer > INT32_MAX)
                fail(t.pos, "the integer " + text + " is out of range (" + std::to_string(INT32_MIN) + " to " +
                                std::to_string(INT32_MAX) + ")");
        } else {
            e->kind = Expr::Kind::Float;
            // strtod sets errno on a range error but does not clear it on success, so an old
            // ERANGE would otherwise reject a good number. A literal such as 1e999 is refused
            // below.
            errno = 0;
            e->number = std::strtod(text.c_str(), nullptr);
            if (errno == ERANGE) fail(t.pos, "the number " + text + " is out of range");
        }
        return e;
    }

    ExprPtr primary(const std::string& what)
    {
        // Still refers to this token after take(), which moves only the index, so t.pos remains
        // the start of the value.
        const Token& t = peek();
        switch (t.kind) {
        case Tok::Integer:
        case Tok::Float: return number(take(), false);
        case Tok::String: {
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::String;
            e->pos = t.pos;
            e->text = take().text;
            return e;
        }
        case Tok::LParen: {
            take();
            // Parentheses leave no node of their own: the inner tree is returned as it is, but the
            // recursion through expression() still counts a level.
            ExprPtr e = expression("an expression after \"(\"");
            expect(Tok::RParen, "\")\"");
            return e;
        }
        case Tok::Identifier: {
            auto e = std::make_unique<Expr>();
            e->pos = t.pos;
            e->text = take().text;
            if (e->text == "true" || e->text == "false") {
                e->kind = Expr::Kind::Bool;
                e->boolean = e->text == "true";
            } else if (peek().kind == Tok::LParen) {
                e->kind = Expr::Kind::Call;
                arguments(*e);
            } else {
                e->kind = Expr::Kind::Variable;
            }
            return e;
        }
        default: fail(t.pos, "expected " + what + ", found " + describe(t));
        }
    }

    // Appends to the call's list, which for a method already holds the receiver. After a comma
    // another argument is required, so "f(a,)" fails on the closing parenthesis.
    void arguments(Expr& call)
    {
        expect(Tok::LParen, "\"(\"");
        if (peek().kind == Tok::RParen) {
            take();
            return;
        }
        bool named = false;
        for (;;) {
            Argument a;
            a.pos = peek().pos;
            const bool isNamed = peek().kind == Tok::Identifier && tokens_[next_ + 1].kind == Tok::Equals;
            if (isNamed) {
                a.name = take().text;
                take();
            }
            a.value = expression("an argument of " + call.text);
            // Once a name has been used, every later argument needs one: "f(1, x=2)" is accepted
            // and "f(x=2, 1)" is refused at the 1.
            if (named && !isNamed)
                fail(a.pos, "a positional argument cannot follow a named one in the call of " + call.text);
            named = named || isNamed;
            call.arguments.push_back(std::move(a));
            if (peek().kind == Tok::Comma) {
                take();
                continue;
            }
            if (peek().kind == Tok::RParen) {
                take();
                return;
            }
            fail(peek().pos, "expected \",\" or \")\" in the call of " + call.text + ", found " + describe(peek()));
        }
    }

    std::string path_;
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
    int depth_ = 0;
};

} // namespace

std::string positionText(const std::string& path, SourcePos pos)
{
    return path + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column);
}

// The path is only recorded and used in messages; no file is opened here, so text from any source
// can be parsed.
Script parseScript(const std::string& text, const std::string& path)
{
    Script script;
    script.path = path;
    script.text = text;
    Parser(path).parse(text, script.statements);
    return script;
}

Script readScript(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ScriptError("cannot open the script " + path + ": " + systemReason(errno));
    // Closes the descriptor on every way out, including the throws below and a syntax error from
    // parseScript.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Zeroed so that a failed fstat leaves a mode that is neither folder nor regular file; the
    // limit in the read loop then applies alone.
    struct stat st {};
    // Opening a folder for reading can succeed and only the read would fail, so it is named here
    // with a clearer reason.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw ScriptError("the script " + path + " is a folder");
    constexpr std::size_t maxScriptBytes = 1 << 20;
    const auto tooLarge = [&](const std::string& size) {
        return ScriptError("the script " + path + " is " + size + "; a script is a small text file (at most 1 MiB)");
    };
    // Refuses a large regular file before reading it and can state its exact size. Exactly 1048576
    // bytes is still allowed.
    if (S_ISREG(st.st_mode) && st.st_size > static_cast<off_t>(maxScriptBytes))
        throw tooLarge(std::to_string(st.st_size) + " bytes");
    // Whatever the kind of file (a pipe, a device), no more than the limit is read.
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data arrived; that is no error, so it is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ScriptError("cannot read the script " + path + ": " + systemReason(errno));
        if (n == 0) break;
        // Tested before appending, so text does not grow beyond the limit even when a pipe keeps
        // delivering or a file grows while being read.
        if (text.size() + static_cast<std::size_t>(n) > maxScriptBytes) throw tooLarge("more than 1 MiB");
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return parseScript(text, path);
}

} // namespace om::server
