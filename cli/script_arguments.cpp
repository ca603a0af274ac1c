/*
 * Turns the text of a command-line argument into a script value by trying forms from the strictest
 * to the loosest: true or false, quoted text, a whole number, a finite number, and last a plain
 * string.
 */
#include "cli/script_arguments.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace om::cli {

AVSValue argumentValue(const std::string& text, server::Environment& env)
{
    // Values do not own strings: the environment's store keeps the text.
    auto string = [&](const std::string& t) { return AVSValue(env.SaveString(t.c_str(), static_cast<int>(t.size()))); };
    if (text == "true") return AVSValue(true);
    if (text == "false") return AVSValue(false);
    // Tested before the numbers, so "12" in quotes stays the string 12. The size check keeps a
    // lone quote from counting as both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return string(text.substr(1, text.size() - 2));
    if (!text.empty()) {
        long long whole = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
        // The whole text must be consumed, so 12px stays a string. A whole number beyond int, such
        // as 3000000000, falls through to the floating-point attempt.
        if (error == std::errc() && end == text.data() + text.size() && whole >= INT_MIN && whole <= INT_MAX)
            return AVSValue(static_cast<int>(whole));
        double number = 0;
        const auto [fend, ferror] = std::from_chars(text.data(), text.data() + text.size(), number);
        // from_chars also accepts inf and nan; the finite test leaves those words as strings.
        if (ferror == std::errc() && fend == text.data() + text.size() && std::isfinite(number)) return AVSValue(number);
    }
    return string(text);
}

} // namespace om::cli
