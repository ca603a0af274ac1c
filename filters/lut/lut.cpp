#include "filters/lut/lut.h"

#include "expression/tokenizer.h"
#include "filters/lut/plane_expressions.h"
#include "kernels/lut/lut_simd.h"

namespace om {

void lutKernel(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
               const std::uint8_t* table)
{
    for (std::int32_t y = 0; y < height; ++y, dst += pitch) {
        std::int32_t x = 0;
        // All reads of a group before its writes: a byte store may alias the table,
        // so a plain loop would keep every lookup behind the previous store.
        for (; x + 4 <= width; x += 4) {
            const std::uint8_t a = table[dst[x]], b = table[dst[x + 1]];
            const std::uint8_t c = table[dst[x + 2]], d = table[dst[x + 3]];
            dst[x] = a;
            dst[x + 1] = b;
            dst[x + 2] = c;
            dst[x + 3] = d;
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
    PlaneExpressions planes;
    if (!planes.compile(parameters, tokenizer, "lut", [this](std::string m) { setError(std::move(m)); })) return;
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
