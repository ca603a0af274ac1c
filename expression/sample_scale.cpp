/*
 * Supplies the largest value of a scale and the clip's bit depth as ready-made number words for
 * expressions.
 */
#include "expression/sample_scale.h"

namespace om {

std::vector<Token> depthWords(const SampleScale& scale)
{
    return {Token{TokenKind::Number, "range_max", 0, scale.rangeMax(), nullptr},
            Token{TokenKind::Number, "bitdepth", 0, static_cast<double>(scale.bits), nullptr}};
}

} // namespace om
