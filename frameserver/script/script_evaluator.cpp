/*
 * Runs a parsed script by walking its expression trees and gives back the final value of "last".
 * Statements run in order; evaluate recurses through operands and arguments, with binary and call
 * doing the work for operators and functions. Variables, the current script and the clip graph are
 * shared state that run resets, so the other methods rely on run having started. Each clip made by
 * a call or a splice is entered in the graph with its depth and its place in the script. Failures
 * come out as ScriptError, with the position of the offending part where one is known.
 */
#include "frameserver/script/script_evaluator.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>

#include "frameserver/script/builtins.h"
#include "frameserver/graph/clip_edit.h"
#include "frameserver/env/limits.h"
#include "frameserver/env/pixel_format.h"
#include "frameserver/env/errors.h"
#include "frameserver/env/stderr_capture.h"

namespace om::server {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char may hold for bytes above 127.
std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Counts the single-letter insertions, deletions and replacements that turn a into b, keeping one
// row of the usual table. For "trm" and "trim" the row starts as 0 1 2 3 4 and its last cell ends
// at 1, for the missing "i".
std::size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // This cell still holds the previous row's value; it is saved before being overwritten
            // because the next column needs it as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string typeName(const AVSValue& v)
{
    return describeValue(v);
}

// A comparison operator on two numbers of one kind; empty when op is not one.
template <class T>
std::optional<bool> compare(const std::string& op, T x, T y)
{
    if (op == "==") return x == y;
    if (op == "!=") return x != y;
    if (op == "<") return x < y;
    if (op == "<=") return x <= y;
    if (op == ">") return x > y;
    if (op == ">=") return x >= y;
    return std::nullopt;
}

} // namespace

// Finds the candidate to offer in a "did you mean" hint, ignoring case, or gives an empty string
// when none is near. Names of five letters or more may be two edits away, shorter ones one: "Trm"
// finds "Trim". Among equally close candidates the first wins, as a later one must be strictly
// closer.
std::string closestName(const std::string& name, const std::vector<std::string>& candidates)
{
    std::string best;
    // Short names are easily close to unrelated ones: only a slip of one letter counts.
    std::size_t bestDistance = name.size() >= 5 ? 3 : 2;
    for (const std::string& c : candidates) {
        // Unnamed parameters reach this list as empty names, which cannot be suggested.
        if (c.empty()) continue;
        const std::size_t d = lower(c) == lower(name) ? 0 : editDistance(lower(name), lower(c));
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

void ScriptEvaluator::fail(SourcePos pos, const std::string& message) const
{
    // Reads script_, so it can only be used once run has set it.
    throw ScriptError(positionText(script_->path, pos) + ": " + message);
}

// Can be called again with the same evaluator: variables go back to the given arguments and the
// graph is emptied, so nothing a former script assigned is visible. The script must stay alive
// while it runs, as only its address is kept.
AVSValue ScriptEvaluator::run(const Script& script)
{
    script_ = &script;
    variables_ = arguments_;
    graph_.clear();
    for (const Statement& s : script.statements) {
        AVSValue v = evaluate(*s.value);
        // An assignment sets its own variable only: after a = TestPattern(), "last" is what it was
        // before.
        if (!s.target.empty()) variables_[s.target] = v;
        // A call that gives nothing (LoadPlugin) leaves `last` as it was.
        else if (v.Defined()) variables_["last"] = v;
    }
    const auto last = variables_.find("last");
    // Any defined value passes here, clip or not; the caller gets it as it is.
    if (last == variables_.end() || !last->second.Defined())
        throw ScriptError(script.path + ": the script gives no value; its last clip becomes its result, "
                                        "so end it with a clip such as TestPattern()");
    return last->second;
}

AVSValue ScriptEvaluator::evaluate(const Expr& e)
{
    switch (e.kind) {
    case Expr::Kind::Integer: return AVSValue(static_cast<int>(e.integer));
    case Expr::Kind::Float: return AVSValue(e.number);
    case Expr::Kind::String: return makeString(e.text);
    case Expr::Kind::Bool: return AVSValue(e.boolean);
    case Expr::Kind::Negate: {
        const AVSValue v = evaluate(*e.operand);
        // Integers are tested first because IsFloat is also true for them; the other way round, -5
        // would become a floating-point number.
        if (v.IsInt()) {
            // 32 bits hold -2147483648 but not 2147483648, so this one integer has no negative. A
            // script can reach it with -2147483647 - 1.
            if (v.AsInt() == INT32_MIN) fail(e.pos, "the integer -(" + std::to_string(v.AsInt()) + ") is out of range");
            return AVSValue(-v.AsInt());
        }
        if (v.IsFloat()) return AVSValue(-static_cast<double>(v.AsFloat()));
        fail(e.pos, "\"-\" needs a number, got " + typeName(v));
    }
    case Expr::Kind::Variable: {
        const auto it = variables_.find(e.text);
        if (it != variables_.end()) return it->second;
        // The special cases come before the general message, since "last" without a value, or a
        // function written without parentheses, is not a misspelling.
        if (e.text == "last") fail(e.pos, "\"last\" has no value yet: no clip has been made before this line");
        if (env_.find(e.text)) fail(e.pos, e.text + " is a function: call it with parentheses, " + e.text + "()");
        std::vector<std::string> names;
        for (const auto& [name, value] : variables_) names.push_back(name);
        const std::string hint = closestName(e.text, names);
        fail(e.pos, "unknown variable \"" + e.text + "\"" + (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)"));
    }
    case Expr::Kind::Call: return call(e);
    case Expr::Kind::Binary: return binary(e);
    }
    fail(e.pos, "unknown expression");
}

AVSValue ScriptEvaluator::makeString(std::string text)
{
    // Values do not own strings: the environment's store keeps the text.
    return AVSValue(env_.SaveString(text.c_str(), static_cast<int>(text.size())));
}

// Both sides are evaluated first, left then right, whatever the operator. The kinds are then
// sorted out in order: clips, strings and booleans, two integers, and finally numbers of which at
// least one is floating point. Each step can rely on the earlier kinds being gone.
AVSValue ScriptEvaluator::binary(const Expr& e)
{
    const AVSValue a = evaluate(*e.operand);
    const AVSValue b = evaluate(*e.right);
    const std::string& op = e.text;
    const std::string both = typeName(a) + " and " + typeName(b);
    if (a.IsClip() || b.IsClip()) {
        if ((op == "+" || op == "++") && a.IsClip() && b.IsClip()) return splice(e, a.AsClip(), b.AsClip());
        fail(e.pos, "\"" + op + "\" cannot take " + both + (op == "+" || op == "++" ? "; + and ++ splice two clips" : ""));
    }
    if (op == "++") fail(e.pos, "\"++\" splices two clips, got " + both + "; numbers and strings add with +");
    const bool equality = op == "==" || op == "!=";
    if (a.IsString() || b.IsString() || a.IsBool() || b.IsBool()) {
        if (a.IsString() && b.IsString()) {
            if (op == "+") return makeString(std::string(a.AsString()) + b.AsString());
            // Comparing the equality with (op == "==") serves both operators: "a" != "b" is false
            // == false, which gives true.
            if (equality) return AVSValue((std::string(a.AsString()) == b.AsString()) == (op == "=="));
        }
        if (a.IsBool() && b.IsBool() && equality) return AVSValue((a.AsBool() == b.AsBool()) == (op == "=="));
        fail(e.pos, "\"" + op + "\" cannot take " + both +
                        (a.IsString() || b.IsString() ? " (strings join with + and compare with == and !=)"
                                                      : " (booleans compare with == and !=)"));
    }
    // IsFloat accepts integers too, so this refuses only what is not a number, such as an
    // undefined value.
    if (!a.IsFloat() || !b.IsFloat()) fail(e.pos, "\"" + op + "\" cannot take " + both);

    // The work is done in 64 bits, where even the product of two 32-bit integers fits, so the
    // range check below sees the exact result.
    if (a.IsInt() && b.IsInt()) {
        // Whole numbers stay whole; the result must fit in 32 bits.
        const std::int64_t x = a.AsInt(), y = b.AsInt();
        std::int64_t r = 0;
        // Comparisons come before the check for zero and give a boolean; arithmetic operators give
        // no value here and fall through.
        if (const auto c = compare(op, x, y)) return AVSValue(*c);
        if ((op == "/" || op == "%") && y == 0)
            fail(e.pos, std::string(op == "/" ? "division" : "remainder") + " by zero (" + std::to_string(x) + " " + op +
                            " 0)");
        // Division drops the fraction, so -7 / 2 is -3 and -7 % 2 is -1. The last branch takes
        // whatever operator is left as the remainder.
        if (op == "+") r = x + y;
        else if (op == "-") r = x - y;
        else if (op == "*") r = x * y;
        else if (op == "/") r = x / y; // toward zero
        else r = x % y;                // the sign of x
        // Also catches the one division that overflows: -2147483648 / -1 is 2147483648.
        if (r < INT32_MIN || r > INT32_MAX)
            fail(e.pos, "the integer result of " + std::to_string(x) + " " + op + " " + std::to_string(y) +
                            " is out of range (write one of them as a number with a point, such as 2.0, to compute "
                            "in floating point)");
        return AVSValue(static_cast<int>(r));
    }
    // One floating-point side is enough to get here: 1 / 2 is 0, but 1 / 2.0 is 0.5.
    const double x = a.AsFloat(), y = b.AsFloat();
    if (const auto c = compare(op, x, y)) return AVSValue(*c);
    if ((op == "/" || op == "%") && y == 0) fail(e.pos, std::string(op == "/" ? "division" : "remainder") + " by zero");
    const double r = op == "+" ? x + y : op == "-" ? x - y : op == "*" ? x * y : op == "/" ? x / y : std::fmod(x, y);
    // Infinity and NaN are refused at the operator that produced them, rather than carried into a
    // later call.
    if (!std::isfinite(r)) fail(e.pos, "the result of \"" + op + "\" is out of range");
    return AVSValue(r);
}

// Joins two clips of equal size and format end to end; + and ++ do the same here. All refusals
// come before the SpliceClip is made.
AVSValue ScriptEvaluator::splice(const Expr& e, const PClip& first, const PClip& second)
{
    const VideoInfo& a = first->GetVideoInfo();
    const VideoInfo& b = second->GetVideoInfo();
    auto shape = [](const VideoInfo& vi) {
        return std::to_string(vi.width) + "x" + std::to_string(vi.height) + " " + formatName(vi);
    };
    if (a.width != b.width || a.height != b.height || !a.IsSameColorspace(b))
        fail(e.pos, "\"" + e.text + "\" splices clips of one format: the first is " + shape(a) + ", the second " + shape(b));
    // The second clip starts at the frame number where the first ends, so the first must have a
    // known length. The second may be a pipe.
    if (a.num_frames == unknownLength)
        fail(e.pos, "\"" + e.text + "\": the first clip is read from a pipe, so where it ends is unknown until it "
                                     "does; put the pipe's clip last, or read a file");
    // Added in 64 bits so that the sum cannot wrap. It must stay below unknownLength, because a
    // clip with exactly that many frames would be taken for a pipe.
    if (b.num_frames != unknownLength && std::int64_t{a.num_frames} + b.num_frames >= unknownLength)
        fail(e.pos, "\"" + e.text + "\": the spliced clip would have " +
                        std::to_string(std::int64_t{a.num_frames} + b.num_frames) + " frames, more than " +
                        std::to_string(unknownLength - 1));
    const std::vector<AVSValue> inputs{AVSValue(first), AVSValue(second)};
    const int depth = graph_.depthOver(inputs);
    if (depth > maxGraphDepth)
        fail(e.pos, "\"" + e.text + "\": the clip would be " + std::to_string(depth) + " calls deep (at most " +
                        std::to_string(maxGraphDepth) + ")");
    // A splice hands on its clips' frames: no cache of its own.
    CallSite site{positionText(script_->path, e.pos), e.text, true};
    return AVSValue(graph_.add(PClip(new SpliceClip(first, second)), depth, inputs, site));
}

// Finds the function, evaluates its arguments, fits them to the declared parameters, and then
// takes the clip from the memo or makes the call. Positions are kept beside the values throughout,
// so that an error can point at one argument instead of the whole call.
AVSValue ScriptEvaluator::call(const Expr& e)
{
    const FunctionEntry* f = env_.find(e.text);
    if (!f) {
        std::vector<std::string> names;
        for (const FunctionEntry& entry : env_.functions()) names.push_back(entry.name);
        const std::string hint = closestName(e.text, names);
        fail(e.pos, "unknown function \"" + e.text + "\"" +
                        (hint.empty() ? " (ombrel functions lists them)" : " (did you mean \"" + hint + "\"?)"));
    }

    std::vector<AVSValue> positional;
    std::vector<SourcePos> positionalPos;
    std::vector<std::pair<std::string, AVSValue>> named;
    std::vector<SourcePos> namedPos;
    for (const Argument& a : e.arguments) {
        AVSValue v = evaluate(*a.value);
        if (a.name.empty()) {
            positional.push_back(std::move(v));
            positionalPos.push_back(a.pos);
        } else {
            named.emplace_back(a.name, std::move(v));
            namedPos.push_back(a.pos);
        }
    }
    // f(x) for a function whose first parameter is a clip, when x is not one: f(last, x).
    const bool takesClip = !f->declared.empty() && f->declared[0].type == 'c' && f->declared[0].name.empty();
    // A call written as a method does not get "last" filled in. Other calls get it also when the
    // first argument is not a clip, so Trim(0, 99) becomes Trim(last, 0, 99).
    if (takesClip && !e.method && (positional.empty() || !positional[0].IsClip())) {
        const auto last = variables_.find("last");
        if (last == variables_.end() || !last->second.IsClip())
            fail(e.pos, e.text + ": needs a clip first; give one, or make one on an earlier line so that \"last\" "
                                 "is a clip");
        positional.insert(positional.begin(), last->second);
        // The implicit clip gets the call's own position, which keeps this list in step with
        // positional; without it, errors would point one argument too far.
        positionalPos.insert(positionalPos.begin(), e.pos);
    }

    // Taken after "last" was put in, so the implicit clip counts towards the depth and is known to
    // the graph as an input.
    std::vector<AVSValue> inputs = positional;
    for (const auto& [name, v] : named) inputs.push_back(v);
    const int depth = graph_.depthOver(inputs);

    ArgumentList args;
    try {
        // Errors in number, name or type are found here, before the function runs. The handler
        // moves the position from the call to the argument at fault when the error names one.
        args = buildArguments(f->declared, positional, named);
    } catch (const ArgumentError& a) {
        SourcePos pos = e.pos;
        if (a.positionalIndex >= 0 && static_cast<std::size_t>(a.positionalIndex) < positionalPos.size())
            pos = positionalPos[static_cast<std::size_t>(a.positionalIndex)];
        std::string hint;
        if (!a.namedArgument.empty()) {
            for (std::size_t i = 0; i < named.size(); ++i)
                if (named[i].first == a.namedArgument) pos = namedPos[i];
            if (a.kind == ArgumentError::Kind::UnknownName) {
                std::vector<std::string> names;
                for (const ParamDecl& s : f->declared) names.push_back(s.name);
                const std::string close = closestName(a.namedArgument, names);
                std::string list;
                for (const std::string& n : names)
                    if (!n.empty()) list += (list.empty() ? "" : ", ") + n;
                hint = !close.empty() ? " (did you mean \"" + close + "\"?)"
                                      : list.empty() ? " (it takes no named parameters)" : " (its parameters: " + list + ")";
            }
        }
        const std::string parameter = a.parameter.empty() ? "" : a.parameter + " ";
        fail(pos, e.text + ": " + parameter + a.message + hint);
    }

    std::string memoKey;
    if (memo_) {
        memoKey = CallMemo::key(positionText(script_->path, e.pos), f->name, args.value());
        if (std::optional<AVSValue> made = memo_->find(memoKey)) {
            // run emptied the graph, so a clip that comes from the memo is entered again with its
            // depth; the path that adds new clips is skipped for it.
            if (made->IsClip()) graph_.remember(made->AsClip(), depth);
            return *made;
        }
    }

    // Taken from the entry now: a call may add functions (LoadPlugin), which moves the table.
    const CallSite site{positionText(script_->path, e.pos), e.text, f->traits.forwardsFrames};
    AVSValue result;
    try {
        std::optional<StandardErrorCapture> held;
        // Only functions from outside the host have their standard error captured, and only when
        // holdBack_ is set.
        if (holdBack_ && !f->host) held.emplace();
        try {
            result = f->apply(args.value(), f->userData, &env_);
        } catch (...) {
            // On failure the captured text is written out before the exception travels on, so a
            // plugin's own messages are not lost. The handlers below then turn the exception into
            // a ScriptError.
            if (held) std::fputs(held->release().c_str(), stderr);
            throw;
        }
    } catch (const ParameterError& p) {
        // Point at the argument the function rejected, when the script gave it.
        SourcePos pos = e.pos;
        const std::string& which = p.parameter();
        // A position given by the exception is used directly. Otherwise the parameter is looked
        // for by name, first among the named arguments, then by matching the declared parameters
        // to the positional ones. If neither fits, as for a default value, the error stays at the
        // call.
        if (p.position() >= 0) {
            const auto k = static_cast<std::size_t>(p.position());
            if (k < positionalPos.size()) pos = positionalPos[k];
        } else {
            for (std::size_t i = 0; i < named.size(); ++i)
                if (named[i].first == which) pos = namedPos[i];
            // Found again: the call may have added functions, which moves the table.
            if (const FunctionEntry* now = env_.find(e.text))
                for (std::size_t i = 0; i < now->declared.size() && i < positional.size(); ++i)
                    if (now->declared[i].name == which) pos = positionalPos[i];
        }
        throw ScriptError(atCallSite(positionText(script_->path, pos), e.text, p.what()));
    } catch (const AvisynthError& x) {
        // A filter's error: its message as it is.
        throw ScriptError(atCallSite(positionText(script_->path, e.pos), e.text, x.msg));
    } catch (const std::bad_alloc&) {
        throw ScriptError(atCallSite(positionText(script_->path, e.pos), e.text, "out of memory"));
    } catch (const std::exception& x) {
        // A failure of a built-in: its message as it is.
        throw ScriptError(atCallSite(positionText(script_->path, e.pos), e.text, x.what()));
    }

    // Checked after the call because only then is it known whether the result is a clip; functions
    // that give numbers or nothing are not limited. It comes before the graph and the memo are
    // touched, so a refused clip is left in neither.
    if (result.IsClip() && depth > maxGraphDepth)
        fail(e.pos, e.text + ": the clip would be " + std::to_string(depth) + " calls deep (at most " +
                        std::to_string(maxGraphDepth) +
                        "): each frame passes through every call between the sources and the result");
    // The clip that the graph gives back replaces the function's own, so variables, later memo
    // keys and the memo all hold the same one.
    if (result.IsClip()) result = AVSValue(graph_.add(result.AsClip(), depth, inputs, site));
    // Only clips are remembered. A call such as LoadPlugin gives none, so it runs again in each
    // evaluation.
    if (memo_ && result.IsClip()) memo_->store(memoKey, result, args.value());
    return result;
}

} // namespace om::server
