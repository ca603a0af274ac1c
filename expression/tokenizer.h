#pragma once
// Cuts texts into tokens against a dictionary of operators and variables.

#include <string_view>
#include <vector>

#include "expression/token.h"

namespace om {

class Tokenizer {
public:
    // Appends a copy of the descriptor to the dictionary.
    Tokenizer& addToken(const Token& descriptor);
    // Replaces the token list by the words of text; only the given characters
    // separate words (every caller passes a single space).
    Tokenizer& split(std::string_view text, std::string_view separators = " ");
    // The dictionary entry named exactly word, else a Number read from the word's
    // longest numeric prefix in the classic locale (0 when it has none).
    Token lookup(std::string_view word) const;

    const std::vector<Token>& tokens() const { return tokens_; }
    const std::vector<Token>& dictionary() const { return dictionary_; }

private:
    std::vector<Token> dictionary_;
    std::vector<Token> tokens_;
};

// A tokenizer whose dictionary holds the operators and no variables.
Tokenizer makeOperatorTokenizer();

// The variable descriptors "x" and "y" (value 0).
const Token& variableX();
const Token& variableY();

} // namespace om
