#pragma once
// The fixed descriptors of the language, built once at load time.

#include <vector>

#include "expression/token.h"

namespace om {

// The seventeen operators in dictionary order, exclusive or being the byte 0xB0.
const std::vector<Token>& coreOperators();

// "pi" and the nine one-operand functions (cos sin tan log exp abs atan acos asin).
const std::vector<Token>& extraWords();

} // namespace om
