#pragma once
// Reads a word's leading number the way the C library's atof does in the classic
// locale, independent of the process locale.

#include <string_view>

namespace om {

// Skips leading white space, then reads the longest prefix that forms a decimal or
// hexadecimal floating number, an infinity or a not-a-number; 0 when there is none.
// Too large magnitudes give an infinity, too small ones 0.
double readClassicNumber(std::string_view word);

} // namespace om
