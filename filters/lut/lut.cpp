#include "filters/lut/lut.h"

#include "expression/tokenizer.h"
#include "filters/lut/plane_expressions.h"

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
    kernels_ = pickPerPlane(kernels::lutTable, &kernels::LutImplementation::lut);
}

void Lut::processPlane(int plane, const Plane& dst, const SourcePlane&, const SourcePlane&,
                       const SourcePlane&, std::int32_t width, std::int32_t height)
{
    kernels_[plane](dst.pointer, dst.pitch, width, height, tables[plane].data());
}

} // namespace om
