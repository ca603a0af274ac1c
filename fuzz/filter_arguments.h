#pragma once
// Strings the filter fuzz targets give a filter's text parameters: every mode of every
// filter, near misses in case and spelling, and matrices, coefficient lists and
// expressions that are valid, malformed or extreme.

#include <string>
#include <vector>

namespace om::fuzz {

inline const std::vector<std::string>& stringsFor(const std::string& name)
{
    static const std::vector<std::string> modes{"and", "or", "xor", "andn", "min", "max", "sobel", "roberts",
                                                "laplace", "square", "horizontal", "vertical", "both", "AND",
                                                "Square", "", "1 2 1 0 0 0 -1 -2 -1", "1 1 1 1 1 1 1 1 1 3",
                                                "-32768 5 5 5 5 5 5 5 32767 64", "1 2 3"};
    static const std::vector<std::string> expressions{"x", "x 2 *", "x y - abs", "255 x -", "x y max", "x 0 /",
                                                      "", "x +", "y", "x 128 > 255 0 ?", "1 2", "x -1 pow"};
    static const std::vector<std::string> coefficients{"1 1 1", "1 2 1", "1.5 2", "-1 0 1", "", "   ", "1",
                                                       "1 1 1 1 1 1 1 1 1 1 1 1 1", "2147483647 2147483647",
                                                       "-1 0 1.", "1 1"};
    if (name == "mode") return modes;
    if (name == "horizontal" || name == "vertical") return coefficients;
    return expressions;
}

} // namespace om::fuzz
