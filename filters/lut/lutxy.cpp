#include "filters/lut/lutxy.h"

#include "expression/tokenizer.h"
#include "filters/lut/plane_expressions.h"

namespace om {

Lutxy::Lutxy(const Parameters& parameters) : PlaneFilter(parameters)
{
    fillDeclared(*this, parameters);
    Tokenizer tokenizer = makeOperatorTokenizer();
    tokenizer.addToken(variableX()).addToken(variableY());
    for (int plane = 0; plane < 3; ++plane) {
        auto expression = compilePlaneExpression(tokenizer, planeText(plane));
        if (!expression) {
            setError(invalidPlaneMessage("lutxy", plane));
            return;
        }
        std::vector<std::uint8_t>& table = tables[plane];
        table.resize(tableSize);
        for (int x = 0; x < 256; ++x) {
            expression->setVariable("x", x);
            for (int y = 0; y < 256; ++y) table[x * 256 + y] = toByte(expression->setVariable("y", y).evaluate());
        }
    }
    addKernel<LutxyKernel>(&lutxyKernel, 0, Constraint::requirement(0));
}

void Lutxy::processPlane(int plane, Kernel k, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                         const SourcePlane&, std::int32_t width, std::int32_t height)
{
    kernelAs<LutxyKernel>(k)(dst.pointer, dst.pitch, src1.pointer, src1.pitch, width, height,
                             tables[plane].data());
}

} // namespace om
