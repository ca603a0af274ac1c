/*
 * Turns the script's texts into one checked expression per plane. A tokenizer made for the clip's
 * sample scale splits each plane's text, the tokens become an expression, and the first invalid
 * one ends the work with a message naming its parameter. The table kind built from function name
 * and scale keeps tables of different depths apart.
 */
#include "filters/lut/plane_expressions.h"

namespace om {

const std::string& PlaneExpressionTexts::planeText(int plane) const
{
    // A plane's own text counts as soon as it is given, even when it is empty; any plane other
    // than 0 and 1 reads vExpr.
    const std::optional<std::string>& own = plane == 0 ? yExpr : plane == 1 ? uExpr : vExpr;
    return own ? *own : expr;
}

SampleScale sampleScaleOf(const Parameters& parameters)
{
    return SampleScale{parameters.firstClip.bits, parameters.clipScale};
}

Tokenizer planeTokenizer(const SampleScale& scale, bool withY)
{
    Tokenizer tokenizer = makeOperatorTokenizer();
    tokenizer.addToken(variableX());
    if (withY) tokenizer.addToken(variableY());
    for (const Token& word : depthWords(scale)) tokenizer.addToken(word);
    return tokenizer;
}

std::string tableKind(const char* function, const SampleScale& scale)
{
    if (scale.bits == 8) return function;
    // The same text can give other values at another depth or scale, so both join the key: 10 bits
    // gives "lutxy/10/own" or "lutxy/10/8-bit".
    return std::string(function) + "/" + std::to_string(scale.bits) + (scale.own ? "/own" : "/8-bit");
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

bool PlaneExpressions::compile(const PlaneExpressionTexts& given, Tokenizer& tokenizer, const char* function,
                               const std::function<void(std::string)>& fail)
{
    for (int plane = 0; plane < 3; ++plane) {
        texts[plane] = given.planeText(plane);
        expressions[plane] = compilePlaneExpression(tokenizer, texts[plane]);
        if (!expressions[plane]) {
            fail(invalidPlaneMessage(function, plane));
            return false;
        }
    }
    return true;
}

} // namespace om
