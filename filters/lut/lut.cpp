#include "filters/lut/lut.h"

#include "expression/tokenizer.h"
#include "filters/lut/plane_expressions.h"
#include "kernels/lut/lut_simd.h"

namespace om {

Lut::Lut(const Parameters& parameters) : PlaneFilter(parameters)
{
    fillDeclared(*this, parameters);
    Tokenizer tokenizer = makeOperatorTokenizer();
    tokenizer.addToken(variableX());
    PlaneExpressions planes;
    if (!planes.compile(*this, tokenizer, "lut", [this](std::string m) { setError(std::move(m)); })) return;
    for (int plane = 0; plane < 3; ++plane) {
        if (mode(plane).code != PlaneModeCode::Process) continue;
        Expression& expression = *planes.expressions[plane];
        tables[plane] = SharedTable::get("lut", planes.texts[plane], [&] {
            SharedTable::Bytes table(256);
            for (int i = 0; i < 256; ++i) table[i] = toByte(expression.setVariable("x", i).evaluate());
            return table;
        });
    }
    // The plain variant, in the fastest implementation the processor runs.
    addKernel<LutKernel>(kernels::lutBest().lut, 0, Constraint::requirement(0));
}

void Lut::processPlane(int plane, Kernel k, const Plane& dst, const SourcePlane&, const SourcePlane&,
                       const SourcePlane&, std::int32_t width, std::int32_t height)
{
    kernelAs<LutKernel>(k)(dst.pointer, dst.pitch, width, height, tables[plane].data());
}

} // namespace om
