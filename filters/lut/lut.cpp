#include "filters/lut/lut.h"

#include <cstring>

#include "expression/tokenizer.h"
#include "filters/lut/plane_expressions.h"

namespace om {

void lutKernel(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
               const std::uint8_t* table)
{
    for (std::int32_t y = 0; y < height; ++y, dst += pitch) {
        std::int32_t x = 0;
        // Eight lookups per load and store: the table reads are the only work left,
        // and one wide store instead of eight narrow ones keeps the store port free.
        for (; x + 8 <= width; x += 8) {
            std::uint64_t in;
            std::memcpy(&in, dst + x, 8);
            std::uint64_t out = 0;
            for (int i = 0; i < 8; ++i) out |= std::uint64_t{table[(in >> (8 * i)) & 0xFF]} << (8 * i);
            std::memcpy(dst + x, &out, 8);
        }
        for (; x < width; ++x) dst[x] = table[dst[x]];
    }
}

Signature Lut::signature()
{
    Signature s{positionalClip(),
                Parameter(ParamValue::ofString("x"), "expr"),
                Parameter(ParamValue::ofString("x"), "yExpr"),
                Parameter(ParamValue::ofString("x"), "uExpr"),
                Parameter(ParamValue::ofString("x"), "vExpr")};
    appendCommonParameters(s);
    return s;
}

Lut::Lut(const Parameters& parameters) : PlaneFilter(parameters)
{
    Tokenizer tokenizer = makeOperatorTokenizer();
    tokenizer.addToken(variableX());
    for (int plane = 0; plane < 3; ++plane) {
        auto expression = compilePlaneExpression(tokenizer, planeExpressionText(parameters, plane));
        if (!expression) {
            setError(invalidPlaneMessage("lut", plane));
            return;
        }
        for (int i = 0; i < 256; ++i) tables[plane][i] = toByte(expression->setVariable("x", i).evaluate());
    }
    addKernel<LutKernel>(&lutKernel, 0, Constraint::requirement(0));
}

void Lut::processPlane(int plane, Kernel k, const Plane& dst, const SourcePlane&, const SourcePlane&,
                       const SourcePlane&, std::int32_t width, std::int32_t height)
{
    kernelAs<LutKernel>(k)(dst.pointer, dst.pitch, width, height, tables[plane].data());
}

} // namespace om
