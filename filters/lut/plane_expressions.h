#pragma once
// What om_lut and om_lutxy share: which text each plane uses, and turning that text
// into a table-ready expression.

#include <functional>
#include <optional>
#include <string>

#include "expression/expression.h"
#include "expression/tokenizer.h"
#include "framework/parameters.h"

namespace om {

// The names of the plane parameters, Y, U, V.
inline constexpr const char* planeExpressionNames[3] = {"yExpr", "uExpr", "vExpr"};

// The plane's own text when the caller gave it, otherwise "expr" (its default "x").
std::string planeExpressionText(const Parameters& parameters, int plane);

// The plane's expression, or nothing (after the reason on the debug output) when it
// does not leave exactly one value.
std::optional<Expression> compilePlaneExpression(Tokenizer& tokenizer, const std::string& text);

// "<function> : invalid yExpr" and its U and V forms.
std::string invalidPlaneMessage(const char* function, int plane);

// The three planes' texts and expressions, checked in the order Y, U, V.
struct PlaneExpressions {
    std::string texts[3];
    std::optional<Expression> expressions[3];

    // False, after fail(message) for the first plane whose expression is invalid;
    // later planes are not examined.
    bool compile(const Parameters& parameters, Tokenizer& tokenizer, const char* function,
                 const std::function<void(std::string)>& fail);
};

} // namespace om
