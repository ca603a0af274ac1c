#pragma once
// A script argument as every binding hands it to the framework: the host's own value
// types stay in the binding.

#include <cstdint>
#include <vector>

#include "framework/param_value.h"

namespace om {

// Other: given, but of a type the binding has no conversion for (it binds as the empty
// value of the parameter's type).
enum class ArgumentKind : std::int32_t { Undefined, Int, Float, Bool, String, Clip, Other };

struct Argument {
    ArgumentKind kind = ArgumentKind::Undefined;
    std::int32_t integer = 0;
    float floating = 0.0f; // the width script floats have in every host
    bool boolean = false;
    const char* text = nullptr; // the host's string, valid during the call
    ClipInfo clip;

    static Argument ofInt(std::int32_t v) { return {ArgumentKind::Int, v, 0.0f, false, nullptr, {}}; }
    static Argument ofFloat(float v) { return {ArgumentKind::Float, 0, v, false, nullptr, {}}; }
    static Argument ofBool(bool v) { return {ArgumentKind::Bool, 0, 0.0f, v, nullptr, {}}; }
    static Argument ofString(const char* v) { return {ArgumentKind::String, 0, 0.0f, false, v, {}}; }
    static Argument ofClip(ClipInfo v) { return {ArgumentKind::Clip, 0, 0.0f, false, nullptr, v}; }
};

// In the parameter string's order; missing trailing elements are undefined.
using Arguments = std::vector<Argument>;

} // namespace om
