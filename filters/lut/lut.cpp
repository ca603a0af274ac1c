#include "filters/lut/lut.h"

#include "expression/tokenizer.h"
#include "filters/lut/plane_expressions.h"

namespace om {

Lut::Lut(const Parameters& parameters) : PlaneFilter(parameters)
{
    fillDeclared(*this, parameters);
    Tokenizer tokenizer = makeOperatorTokenizer();
    tokenizer.addToken(variableX());
    for (int plane = 0; plane < 3; ++plane) {
        auto expression = compilePlaneExpression(tokenizer, planeText(plane));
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
