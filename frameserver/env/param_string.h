#pragma once
// Reading a host parameter string ("c[threshold]i[upper]b...") and matching call
// arguments against it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/value.h"

namespace om::server {

struct ParamDecl {
    std::string name; // empty for a positional parameter
    char type;        // 'c' clip, 'i' int, 'f' float, 's' string, 'b' bool, '.' any
    bool variadic = false; // '*' or '+' after the letter: takes every remaining positional argument
    bool atLeastOne = false;
};

// Throws std::invalid_argument on a malformed string.
std::vector<ParamDecl> parseParamString(const std::string& params);

// Why a call's arguments do not fit: what kind of misfit, the parameter concerned
// (its name, or its position as "argument N") and what is wrong in words.
struct ArgumentError {
    enum class Kind {
        TooMany,     // more positional arguments than the function takes
        WrongType,   // a value of another type than the parameter's
        UnknownName, // a named argument the function has no parameter for
        GivenTwice,  // a parameter given by position and by name, or twice by name
        Missing,     // a required parameter left out
    };
    Kind kind;
    std::string parameter;
    std::string message;
    int positionalIndex = -1; // the offending positional argument, or -1 for a named one
    std::string namedArgument; // the offending named argument, if any
};

// The arguments of one call, and the storage its argument array points into (values
// do not own arrays). Moving keeps the array valid; copying is not possible.
class ArgumentList {
public:
    ArgumentList() = default;
    ArgumentList(ArgumentList&&) = default;
    ArgumentList& operator=(ArgumentList&&) = default;

    // The array handed to a creation function: one element per parameter.
    AVSValue value() const { return AVSValue(values_.data(), static_cast<int>(values_.size())); }
    const AVSValue& operator[](std::size_t k) const { return values_[k]; }
    std::size_t size() const { return values_.size(); }

private:
    friend ArgumentList buildArguments(const std::vector<ParamDecl>&, const std::vector<AVSValue>&,
                                       const std::vector<std::pair<std::string, AVSValue>>&);
    std::vector<AVSValue> values_;
    std::vector<std::unique_ptr<std::vector<AVSValue>>> arrays_; // elements of the variadic parameters
};

// The host argument array for a call: one element per parameter, undefined where
// the call gives nothing. Positional arguments go in order; named ones by exact name;
// an integer is accepted for a float. Throws ArgumentError.
ArgumentList buildArguments(const std::vector<ParamDecl>& declared, const std::vector<AVSValue>& positional,
                        const std::vector<std::pair<std::string, AVSValue>>& named);

// "an integer", "a clip", ...
const char* describeType(char type);
const char* describeValue(const AVSValue& v);

} // namespace om::server
