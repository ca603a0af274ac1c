#include "filters/lut/lut.h"

#include <cstring>

#include "expression/tokenizer.h"
#include "filters/lut/plane_expressions.h"

namespace om {

namespace {

// 256 bytes at 8 bits. Deeper: 65536 16-bit entries, one per sample the kernel can
// meet; those above the depth's maximum repeat the maximum's entry, since the scale
// reads such a sample as the maximum.
SharedTable::Bytes buildTable(Expression& expression, const SampleScale& scale)
{
    if (scale.bits == 8) {
        SharedTable::Bytes table(256);
        for (int i = 0; i < 256; ++i) table[i] = toByte(expression.setVariable("x", i).evaluate());
        return table;
    }
    std::vector<std::uint16_t> entries(65536);
    const std::uint32_t m = static_cast<std::uint32_t>(scale.maximum());
    for (std::uint32_t s = 0; s <= m; ++s)
        entries[s] = scale.toSample(expression.setVariable("x", scale.toVariable(s)).evaluate());
    for (std::uint32_t s = m + 1; s < entries.size(); ++s) entries[s] = entries[m];
    SharedTable::Bytes table(entries.size() * sizeof(std::uint16_t));
    std::memcpy(table.data(), entries.data(), table.size());
    return table;
}

} // namespace

Lut::Lut(const Parameters& parameters) : PlaneFilter(parameters)
{
    fillDeclared(*this, parameters);
    const SampleScale scale = sampleScaleOf(parameters);
    Tokenizer tokenizer = planeTokenizer(scale, false);
    PlaneExpressions planes;
    if (!planes.compile(*this, tokenizer, "lut", [this](std::string m) { setError(std::move(m)); })) return;
    for (int plane = 0; plane < 3; ++plane) {
        // A greyscale clip has no chroma planes to build tables for.
        if (mode(plane).code != PlaneModeCode::Process || plane >= parameters.firstClip.planeCount) continue;
        Expression& expression = *planes.expressions[plane];
        tables[plane] = SharedTable::get(tableKind("lut", scale), planes.texts[plane],
                                         [&] { return buildTable(expression, scale); });
    }
    kernels_ = pickPerPlane(kernels::lutTable, &kernels::LutImplementation::lut);
}

void Lut::processPlane(int plane, const Plane& dst, const SourcePlane&, const SourcePlane&,
                       const SourcePlane&, std::int32_t width, std::int32_t height)
{
    kernels_[plane](dst.pointer, dst.pitch, width, height, tables[plane].data());
}

} // namespace om
