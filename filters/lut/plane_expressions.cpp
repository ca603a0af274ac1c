#include "filters/lut/plane_expressions.h"

namespace om {

std::string planeExpressionText(const Parameters& parameters, int plane)
{
    const ParamValue own = parameters.get(planeExpressionNames[plane]);
    if (own.supplied()) return own.stringValue();
    return parameters.get("expr").stringValue();
}

std::optional<Expression> compilePlaneExpression(Tokenizer& tokenizer, const std::string& text)
{
    Expression expression(tokenizer.split(text, " ").tokens());
    if (!expression.isValid()) {
        // Evaluating it once puts the reason (too few values, none, too many) on the
        // debug output beside the error message.
        expression.evaluate();
        return std::nullopt;
    }
    return expression;
}

std::string invalidPlaneMessage(const char* function, int plane)
{
    return std::string(function) + " : invalid " + planeExpressionNames[plane];
}

bool PlaneExpressions::compile(const Parameters& parameters, Tokenizer& tokenizer, const char* function,
                               const std::function<void(std::string)>& fail)
{
    for (int plane = 0; plane < 3; ++plane) {
        texts[plane] = planeExpressionText(parameters, plane);
        expressions[plane] = compilePlaneExpression(tokenizer, texts[plane]);
        if (!expressions[plane]) {
            fail(invalidPlaneMessage(function, plane));
            return false;
        }
    }
    return true;
}

} // namespace om
