#include "expression/number.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace om {

namespace {

bool isClassicSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// from_chars leaves the value untouched when the result is out of range; the C
// library then gives an infinity or 0. Which one follows from the magnitude of the
// leading digit: everything that does not fit lies far from 1.
bool overflows(const char* p, const char* end, bool hex)
{
    const int digitWeight = hex ? 4 : 1;
    auto digit = hex ? isHexDigit : isDigit;
    std::int64_t magnitude = 0; // position of the first non-zero digit, in exponent units
    bool seenNonZero = false;
    bool afterPoint = false;
    for (; p != end; ++p) {
        if (*p == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (!digit(*p)) break;
        if (*p != '0') seenNonZero = true;
        if (!afterPoint && seenNonZero) magnitude += digitWeight;
        if (afterPoint && !seenNonZero) magnitude -= digitWeight;
    }
    std::int64_t exponent = 0;
    const char marker = hex ? 'p' : 'e';
    if (p != end && (*p == marker || *p == marker - 32)) {
        ++p;
        bool negative = false;
        if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p != end && isDigit(*p); ++p) {
            if (exponent < (std::int64_t{1} << 40)) exponent = exponent * 10 + (*p - '0');
        }
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

} // namespace

double readClassicNumber(std::string_view word)
{
    const char* p = word.data();
    const char* end = p + word.size();
    while (p != end && isClassicSpace(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // from_chars takes a minus sign itself; a second sign is no number for atof.
    if (p == end || *p == '+' || *p == '-') return 0.0;

    bool hex = false;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const char* q = p + 2;
        if (q != end && (isHexDigit(*q) || (*q == '.' && q + 1 != end && isHexDigit(q[1])))) {
            hex = true;
            p = q;
        }
    }

    double value = 0.0;
    auto [next, error] = std::from_chars(p, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    (void)next;
    if (error == std::errc::invalid_argument) return 0.0;
    if (error == std::errc::result_out_of_range)
        value = overflows(p, end, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

} // namespace om
