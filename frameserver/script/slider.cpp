/*
 * Implements the script function Slider: it checks the declaration, picks the value and returns it
 * to the script. The value is the default unless the host has an argument of that name, which must
 * have the right type and lie within the range. The finished declaration goes to the host before
 * the value is returned, so a conflict found there stops the script. The text helpers also serve
 * callers that show or write slider values.
 */
#include "frameserver/script/slider.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "frameserver/env/errors.h"

namespace om::server {

namespace {

constexpr const char* function = "Slider";

[[noreturn]] void reject(const std::string& parameter, const std::string& why)
{
    throw ParameterError(parameter, std::string(function) + ": \"" + parameter + "\" " + why);
}

bool isIdentifier(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

double numberArg(const AVSValue& v, const char* parameter)
{
    // Named parameters can be left out of a call, so an undefined value arrives here and gets its
    // own message.
    if (!v.Defined()) reject(parameter, "is missing: Slider(name, default, min, max) needs all four");
    if (v.IsInt()) return v.AsInt();
    if (v.IsFloat()) return v.AsFloat();
    reject(parameter, std::string("expects a number, got ") + describeValue(v));
}

// Script numbers are single precision: the shortest text that reads back as the same
// float (0.1, not 0.10000000149011612).
std::string text(double v)
{
    char buffer[64];
    // to_chars writes no terminating zero, so the string ends at r.ptr. The shortest text of a
    // float fits 64 bytes easily.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v));
    return std::string(buffer, r.ptr);
}

AVSValue slider(AVSValue args, void* userData, IScriptEnvironment*)
{
    SliderHost& host = *static_cast<SliderHost*>(userData);
    SliderDecl s;
    if (!args[0].Defined() || !args[0].IsString()) reject("name", "is missing: give the name -a sets, such as \"th\"");
    s.name = args[0].AsString();
    if (!isIdentifier(s.name))
        reject("name", "must be letters, digits and _, not starting with a digit (a name -a can set), got \"" + s.name +
                           "\"");
    s.initial = numberArg(args[1], "default");
    s.min = numberArg(args[2], "min");
    s.max = numberArg(args[3], "max");
    // One fractional number makes the whole slider fractional: 3, 1, 10 is an integer slider, but
    // with a step of 0.5 it is not.
    s.integer = args[1].IsInt() && args[2].IsInt() && args[3].IsInt() && (!args[4].Defined() || args[4].IsInt());
    // Written as a negation so that a NaN bound is refused too.
    if (!(s.min < s.max))
        reject("max", "must be above \"min\": the range is " + text(s.min) + " to " + text(s.max));
    if (s.initial < s.min || s.initial > s.max)
        reject("default", "is " + text(s.initial) + ", outside the range " + text(s.min) + " to " + text(s.max));
    // A round step by default: the power of ten at or below a hundredth of the range.
    s.step = args[4].Defined() ? numberArg(args[4], "step")
             : s.integer       ? 1.0
                               : std::pow(10.0, std::floor(std::log10((s.max - s.min) / 100)));
    // Applies to derived steps as well. A range of 0 to 5 gives 5 / 100 = 0.05, whose logarithm of
    // about -1.3 is floored to -2, so the step is 0.01. An integer range of 0 to 1 still passes,
    // with a step of 1 equal to its width.
    if (!(s.step > 0) || s.step > s.max - s.min)
        reject("step", "must be above 0 and at most the range's width, got " + text(s.step));

    s.value = s.initial;
    if (const AVSValue* given = host.argument(s.name)) {
        const std::string from = "-a " + s.name + ": ";
        // IsFloat is also true for an integer, so a fractional slider takes 2 as well as 2.5,
        // while an integer slider refuses 2.5.
        if (!given->IsFloat() || (s.integer && !given->IsInt()))
            throw ParameterError("name", std::string(function) + ": " + from + "expects " +
                                             (s.integer ? "a whole number" : "a number") + " from " + text(s.min) +
                                             " to " + text(s.max) + ", got " + describeValue(*given));
        s.value = given->IsInt() ? given->AsInt() : given->AsFloat();
        if (s.value < s.min || s.value > s.max)
            throw ParameterError("name", std::string(function) + ": " + from + text(s.value) + " is outside the range " +
                                             text(s.min) + " to " + text(s.max));
    }
    host.declareSlider(s);
    // The script gets an int only from an integer slider; with an argument of 2 a fractional one
    // still returns a float.
    if (s.integer) return AVSValue(static_cast<int>(s.value));
    return AVSValue(s.value);
}

} // namespace

void registerSlider(Environment& env, SliderHost& host)
{
    // The dots accept a value of any type, which is why slider checks the types itself. The host's
    // address is kept for later calls, so the host must outlive them.
    env.addHostFunction(function, "[name]s[default].[min].[max].[step].", &slider, &host);
}

std::string sliderNumberText(double value)
{
    return text(value);
}

std::string sliderValueText(const SliderDecl& slider, double value)
{
    // Rounds to the nearest whole number, so 2.6 becomes "3".
    if (slider.integer) return std::to_string(static_cast<long long>(std::llround(value)));
    std::string t = text(value);
    // Without this, 5 would be written "5" and read back as an integer, which changes its type; it
    // becomes "5.0". A text such as "1e+10" is left alone.
    if (t.find_first_of(".e") == std::string::npos) t += ".0";
    return t;
}

} // namespace om::server
