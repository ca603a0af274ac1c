#include "filters/lut/lutxy.h"

#include "expression/tokenizer.h"
#include "filters/lut/plane_expressions.h"
#include "kernels/lut/lut_simd.h"

namespace om {

namespace {

inline std::uint8_t pairEntry(const std::uint8_t* table, std::uint8_t d, std::uint8_t s)
{
    return table[(static_cast<std::uint32_t>(d) << 8) | s];
}

} // namespace

void lutxyKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src1, std::int32_t src1Pitch,
                 std::int32_t width, std::int32_t height, const std::uint8_t* table)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src1 += src1Pitch) {
        std::int32_t x = 0;
        // Reads of a group before its writes, as in lutKernel: the stores may alias
        // the table and the source as far as the compiler knows.
        for (; x + 8 <= width; x += 8) {
            std::uint8_t v[8];
            for (int i = 0; i < 8; ++i) v[i] = pairEntry(table, dst[x + i], src1[x + i]);
            for (int i = 0; i < 8; ++i) dst[x + i] = v[i];
        }
        for (; x < width; ++x) dst[x] = pairEntry(table, dst[x], src1[x]);
    }
}

Signature Lutxy::signature()
{
    Signature s{positionalClip(),
                positionalClip(),
                Parameter(ParamValue::ofString("x"), "expr"),
                Parameter(ParamValue::ofString("x"), "yExpr"),
                Parameter(ParamValue::ofString("x"), "uExpr"),
                Parameter(ParamValue::ofString("x"), "vExpr")};
    appendCommonParameters(s);
    return s;
}

Lutxy::Lutxy(const Parameters& parameters) : PlaneFilter(parameters)
{
    Tokenizer tokenizer = makeOperatorTokenizer();
    tokenizer.addToken(variableX()).addToken(variableY());
    PlaneExpressions planes;
    if (!planes.compile(parameters, tokenizer, "lutxy", [this](std::string m) { setError(std::move(m)); })) return;
    for (int plane = 0; plane < 3; ++plane) {
        if (mode(plane).code != PlaneModeCode::Process) continue;
        Expression& expression = *planes.expressions[plane];
        tables[plane] = SharedTable::get("lutxy", planes.texts[plane], [&] {
            SharedTable::Bytes table(tableSize);
            for (int x = 0; x < 256; ++x) {
                expression.setVariable("x", x);
                for (int y = 0; y < 256; ++y) table[x * 256 + y] = toByte(expression.setVariable("y", y).evaluate());
            }
            return table;
        });
    }
    // The plain variant, in the fastest implementation the processor runs.
    addKernel<LutxyKernel>(kernels::lutBest().lutxy, 0, Constraint::requirement(0));
}

void Lutxy::processPlane(int plane, Kernel k, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                         const SourcePlane&, std::int32_t width, std::int32_t height)
{
    kernelAs<LutxyKernel>(k)(dst.pointer, dst.pitch, src1.pointer, src1.pitch, width, height,
                             tables[plane].data());
}

} // namespace om
