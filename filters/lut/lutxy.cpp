#include "filters/lut/lutxy.h"

#include "expression/tokenizer.h"
#include "filters/lut/plane_expressions.h"

namespace om {

Lutxy::Lutxy(const Parameters& parameters) : PlaneFilter(parameters)
{
    fillDeclared(*this, parameters);
    const SampleScale scale = sampleScaleOf(parameters);
    Tokenizer tokenizer = planeTokenizer(scale, true);
    PlaneExpressions planes;
    if (!planes.compile(*this, tokenizer, "lutxy", [this](std::string m) { setError(std::move(m)); })) return;
    for (int plane = 0; plane < 3; ++plane) {
        if (mode(plane).code != PlaneModeCode::Process) continue;
        Expression& expression = *planes.expressions[plane];
        tables[plane] = SharedTable::get(tableKind("lutxy", scale), planes.texts[plane], [&] {
            SharedTable::Bytes table(tableSize);
            for (int x = 0; x < 256; ++x) {
                expression.setVariable("x", x);
                for (int y = 0; y < 256; ++y) table[x * 256 + y] = toByte(expression.setVariable("y", y).evaluate());
            }
            return table;
        });
    }
    kernels_ = pickPerPlane(kernels::lutTable, &kernels::LutImplementation::lutxy);
}

void Lutxy::processPlane(int plane, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                         const SourcePlane&, std::int32_t width, std::int32_t height)
{
    kernels_[plane](dst.pointer, dst.pitch, src1.pointer, src1.pitch, width, height, tables[plane].data());
}

} // namespace om
