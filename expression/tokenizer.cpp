/*
 * Cuts a text into words and resolves each to a token, by dictionary name first and as a number
 * otherwise. Words are resolved while the text is being split, so operators and variables must be
 * added before split is called; later additions do not alter tokens already made.
 */
#include "expression/tokenizer.h"

#include "expression/number.h"
#include "expression/operators.h"

namespace om {

Tokenizer& Tokenizer::addToken(const Token& descriptor)
{
    dictionary_.push_back(descriptor);
    return *this;
}

Tokenizer& Tokenizer::split(std::string_view text, std::string_view separators)
{
    tokens_.clear();
    std::size_t start = text.find_first_not_of(separators);
    // Runs of separators count as one, and an empty text or one of separators alone leaves the
    // token list empty.
    while (start != std::string_view::npos) {
        std::size_t stop = text.find_first_of(separators, start);
        if (stop == std::string_view::npos) stop = text.size();
        tokens_.push_back(lookup(text.substr(start, stop - start)));
        start = text.find_first_not_of(separators, stop);
    }
    return *this;
}

Token Tokenizer::lookup(std::string_view word) const
{
    // The first match wins, so a later entry with a name already present is not found.
    for (const Token& entry : dictionary_)
        if (entry.name == word) return entry;
    return Token{TokenKind::Number, std::string(word), 0, readClassicNumber(word), nullptr};
}

Tokenizer makeOperatorTokenizer()
{
    Tokenizer tokenizer;
    for (const Token& t : coreOperators()) tokenizer.addToken(t);
    // The constant and the functions are words users expect to work; after the
    // seventeen operators so that those keep their places.
    for (const Token& t : extraWords()) tokenizer.addToken(t);
    return tokenizer;
}

const Token& variableX()
{
    static const Token x{TokenKind::Variable, "x", 0, 0.0, nullptr};
    return x;
}

const Token& variableY()
{
    static const Token y{TokenKind::Variable, "y", 0, 0.0, nullptr};
    return y;
}

} // namespace om
