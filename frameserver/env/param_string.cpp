/*
 * Turns a parameter string into declarations and binds a call's arguments to them.
 * parseParamString yields one ParamDecl per type letter, and buildArguments fills one slot per
 * declaration: positional arguments first, then named ones, then a check for required slots left
 * open. The given flags carry what was filled from one pass to the next. A value goes through fits
 * before converted, and a misfit throws, so no partly filled list reaches the caller.
 */
#include "frameserver/env/param_string.h"

#include <stdexcept>

namespace om::server {

std::vector<ParamDecl> parseParamString(const std::string& params)
{
    std::vector<ParamDecl> out;
    std::size_t i = 0;
    while (i < params.size()) {
        ParamDecl decl;
        if (params[i] == '[') {
            // The name is everything up to the next ']', and a type letter must follow it. In
            // "c[threshold]i" the first pass reads an unnamed 'c', the second the name "threshold"
            // and then 'i'.
            const std::size_t close = params.find(']', i);
            if (close == std::string::npos) throw std::invalid_argument("unterminated name in \"" + params + "\"");
            decl.name = params.substr(i + 1, close - i - 1);
            i = close + 1;
            if (i >= params.size()) throw std::invalid_argument("name without a type in \"" + params + "\"");
        }
        // There is a character to read here: the loop condition ensures it for an unnamed
        // parameter, the check after ']' for a named one.
        const char t = params[i++];
        if (t != 'c' && t != 'i' && t != 'f' && t != 's' && t != 'b' && t != '.')
            throw std::invalid_argument(std::string("unknown type letter '") + t + "' in \"" + params + "\"");
        decl.type = t;
        if (i < params.size() && (params[i] == '*' || params[i] == '+')) {
            decl.variadic = true;
            decl.atLeastOne = params[i] == '+';
            ++i;
        }
        out.push_back(std::move(decl));
    }
    return out;
}

const char* describeType(char type)
{
    switch (type) {
    case 'c': return "a clip";
    case 'i': return "an integer";
    case 'f': return "a number";
    case 's': return "a string";
    case 'b': return "a boolean (true or false)";
    default: return "a value";
    }
}

const char* describeValue(const AVSValue& v)
{
    switch (v.Type()) {
    case 'c': return "a clip";
    case 'i': return "an integer";
    case 'f': return "a float";
    case 's': return "a string";
    case 'b': return "a boolean";
    case 'a': return "an array";
    default: return "nothing";
    }
}

namespace {

using Kind = ArgumentError::Kind;

// An unlisted letter, which after parsing can only be '.', takes any value that is defined.
bool fits(char type, const AVSValue& v)
{
    switch (type) {
    case 'c': return v.IsClip();
    case 'i': return v.IsInt();
    case 'f': return v.IsFloat();
    case 's': return v.IsString();
    case 'b': return v.IsBool();
    default: return v.Defined();
    }
}

// Floats are handed over as floats even when the script wrote an integer.
AVSValue converted(char type, const AVSValue& v)
{
    if (type == 'f' && v.IsInt()) return AVSValue(static_cast<float>(v.AsInt()));
    return v;
}

// The index counts from 0 but the message from 1, so an unnamed parameter at index 0 reads
// "argument 1".
std::string label(const ParamDecl& s, std::size_t index)
{
    return s.name.empty() ? "argument " + std::to_string(index + 1) : "\"" + s.name + "\"";
}

} // namespace

ArgumentList buildArguments(const std::vector<ParamDecl>& declared, const std::vector<AVSValue>& positional,
                            const std::vector<std::pair<std::string, AVSValue>>& named)
{
    ArgumentList list;
    std::vector<AVSValue>& out = list.values_;
    out.resize(declared.size());
    std::vector<bool> given(declared.size(), false);
    std::size_t next = 0;
    for (std::size_t p = 0; p < positional.size(); ++p) {
        if (next >= declared.size())
            throw ArgumentError{Kind::TooMany, "",
                                "too many arguments (it takes at most " + std::to_string(declared.size()) + ")",
                                static_cast<int>(p), ""};
        const ParamDecl& s = declared[next];
        // A variadic parameter takes all positional arguments from here on, so parameters declared
        // after it can only be given by name. The inner loop advances the same p, which lets an
        // error report the position of the offending element.
        if (s.variadic) {
            std::vector<AVSValue> rest;
            for (; p < positional.size(); ++p) {
                if (!fits(s.type, positional[p]))
                    throw ArgumentError{Kind::WrongType, label(s, next),
                                        std::string("expects ") + describeType(s.type) + ", got " +
                                            describeValue(positional[p]),
                                        static_cast<int>(p), ""};
                rest.push_back(converted(s.type, positional[p]));
            }
            // The elements move into the list before their address is taken, because the array
            // value made from them only points at this storage. Pointing at rest would leave it
            // dangling after this block.
            list.arrays_.push_back(std::make_unique<std::vector<AVSValue>>(std::move(rest)));
            const std::vector<AVSValue>& elements = *list.arrays_.back();
            out[next] = AVSValue(elements.data(), static_cast<int>(elements.size()));
            given[next] = true;
            ++next;
            // The inner loop has used up the positional arguments, so there is nothing left for
            // the outer one.
            break;
        }
        if (!fits(s.type, positional[p]))
            throw ArgumentError{Kind::WrongType, label(s, next),
                                std::string("expects ") + describeType(s.type) + ", got " +
                                    describeValue(positional[p]),
                                static_cast<int>(p), ""};
        out[next] = converted(s.type, positional[p]);
        given[next] = true;
        ++next;
    }
    for (const auto& [name, value] : named) {
        std::size_t i = 0;
        while (i < declared.size() && declared[i].name != name) ++i;
        if (i == declared.size())
            throw ArgumentError{Kind::UnknownName, "\"" + name + "\"", "is not a parameter of this function", -1, name};
        // For "c[threshold]i", two positional arguments fill both slots, so a further threshold by
        // name ends here.
        if (given[i]) throw ArgumentError{Kind::GivenTwice, "\"" + name + "\"", "is given twice", -1, name};
        if (!fits(declared[i].type, value))
            throw ArgumentError{Kind::WrongType, "\"" + name + "\"",
                                std::string("expects ") + describeType(declared[i].type) + ", got " +
                                    describeValue(value),
                                -1, name};
        out[i] = converted(declared[i].type, value);
        given[i] = true;
    }
    for (std::size_t i = 0; i < declared.size(); ++i) {
        // A named parameter is optional, and so is an unnamed one marked '*', whose slot stays
        // undefined when no argument reaches it. With "c[threshold]i" only the clip is required;
        // with "c+" at least one clip is.
        const bool required = declared[i].name.empty() && (!declared[i].variadic || declared[i].atLeastOne);
        if (required && !given[i])
            throw ArgumentError{Kind::Missing, label(declared[i], i),
                                std::string("is missing: it needs ") + describeType(declared[i].type), -1, ""};
    }
    return list;
}

} // namespace om::server
