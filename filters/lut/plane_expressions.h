#pragma once
// What om_lut and om_lutxy share: which text each plane uses, and turning that text
// into a table-ready expression.

#include <functional>
#include <optional>
#include <string>

#include "expression/expression.h"
#include "expression/sample_scale.h"
#include "expression/tokenizer.h"
#include "framework/declared_parameters.h"
#include "framework/parameters.h"

namespace om {

// The names of the plane parameters, Y, U, V.
inline constexpr const char* planeExpressionNames[3] = {"yExpr", "uExpr", "vExpr"};

// The expression parameters of om_lut and om_lutxy: "expr" for every plane, and a
// plane's own text, which counts only when the script gives it.
struct PlaneExpressionTexts {
    std::string expr;
    std::optional<std::string> yExpr, uExpr, vExpr;

    static auto declaredParameters()
    {
        return std::tuple{textParameter("expr", "x", &PlaneExpressionTexts::expr),
                          optionalTextParameter(planeExpressionNames[0], "x", &PlaneExpressionTexts::yExpr),
                          optionalTextParameter(planeExpressionNames[1], "x", &PlaneExpressionTexts::uExpr),
                          optionalTextParameter(planeExpressionNames[2], "x", &PlaneExpressionTexts::vExpr)};
    }

    // The plane's own text when the caller gave it, otherwise "expr".
    const std::string& planeText(int plane) const;
};

// The scale of the expressions of a filter over the first clip: its depth, and
// "clipscale" (the clip's own scale) when the call gives it.
SampleScale sampleScaleOf(const Parameters& parameters);

// The words of an om_lut (withY false: x) or om_lutxy (x and y) expression at that
// scale: the operators, the variables, "range_max" and "bitdepth".
Tokenizer planeTokenizer(const SampleScale& scale, bool withY);

// What a table is built over besides its text: the filter, and at higher depths the
// depth and the scale ("lut", "lutxy" at 8 bits, where both scales are one).
std::string tableKind(const char* function, const SampleScale& scale);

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
    bool compile(const PlaneExpressionTexts& given, Tokenizer& tokenizer, const char* function,
                 const std::function<void(std::string)>& fail);
};

} // namespace om
