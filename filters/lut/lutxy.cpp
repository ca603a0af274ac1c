/*
 * Prepares what turns a pair of samples into one value, then applies it plane by plane. The
 * constructor compiles the three plane expressions, then gives each processed plane either a
 * shared table of every pair or, above 10 bits, a compiled program. Processing chooses between the
 * two only by whether the plane has a program, so both must be settled during construction.
 */
#include "filters/lut/lutxy.h"

#include <cstring>

#include "expression/tokenizer.h"
#include "filters/lut/plane_expressions.h"
#include "kernels/cpu_features.h"

namespace om {

namespace {

SharedTable::Bytes buildBytePairs(Expression& expression)
{
    SharedTable::Bytes table(Lutxy::tableSize);
    for (int x = 0; x < 256; ++x) {
        // x stays set for the whole row while y changes, so a row is contiguous: x = 2, y = 3
        // lands at 2 * 256 + 3 = 515.
        expression.setVariable("x", x);
        for (int y = 0; y < 256; ++y) table[x * 256 + y] = toByte(expression.setVariable("y", y).evaluate());
    }
    return table;
}

// Up to 10 bits: entry d * 1024 + s for every pair of samples below 1024. A sample
// above the depth's maximum reads as the maximum, so its entries repeat the
// maximum's, which come before them.
SharedTable::Bytes buildDeepPairs(Expression& expression, const SampleScale& scale)
{
    constexpr std::uint32_t side = 1024;
    const std::uint32_t m = static_cast<std::uint32_t>(scale.maximum());
    std::vector<std::uint16_t> entries(Lutxy::deepTableSize);
    for (std::uint32_t d = 0; d < side; ++d) {
        std::uint16_t* row = entries.data() + d * side;
        // At 9 bits the maximum is 511, so rows 512 to 1023 copy row 511, already filled because d
        // ascends; at 10 bits no row is copied.
        if (d > m) {
            std::memcpy(row, entries.data() + m * side, side * sizeof(std::uint16_t));
            continue;
        }
        expression.setVariable("x", scale.toVariable(d));
        for (std::uint32_t s = 0; s <= m; ++s)
            row[s] = scale.toSample(expression.setVariable("y", scale.toVariable(s)).evaluate());
        for (std::uint32_t s = m + 1; s < side; ++s) row[s] = row[m];
    }
    // The shared table type holds bytes, so the 16-bit entries are copied over in the machine's
    // own byte order.
    SharedTable::Bytes table(entries.size() * sizeof(std::uint16_t));
    std::memcpy(table.data(), entries.data(), table.size());
    return table;
}

} // namespace

Lutxy::Lutxy(const Parameters& parameters)
    : PlaneFilter(parameters),
      scale_(sampleScaleOf(parameters)),
      programAvx2_(cpu::limit(instructionSetCap()) == InstructionSet::Avx2)
{
    fillDeclared(*this, parameters);
    Tokenizer tokenizer = planeTokenizer(scale_, true);
    PlaneExpressions planes;
    // All three texts must compile, even those of planes that are not processed; one bad text sets
    // the error and leaves tables, programs and kernels unset.
    if (!planes.compile(*this, tokenizer, "lutxy", [this](std::string m) { setError(std::move(m)); })) return;
    for (int plane = 0; plane < 3; ++plane) {
        // A greyscale clip has no chroma planes to build tables for.
        if (mode(plane).code != PlaneModeCode::Process || plane >= parameters.firstClip.planeCount) continue;
        Expression& expression = *planes.expressions[plane];
        if (scale_.bits > tableBitsLimit) {
            programs_[plane] = std::make_shared<const Program>(expression);
            continue;
        }
        tables[plane] = SharedTable::get(tableKind("lutxy", scale_), planes.texts[plane], [&] {
            return scale_.bits == 8 ? buildBytePairs(expression) : buildDeepPairs(expression, scale_);
        });
    }
    kernels_ = pickPerPlane(kernels::lutTable, &kernels::LutImplementation::lutxy);
}

void Lutxy::processPlane(int plane, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                         const SourcePlane&, std::int32_t width, std::int32_t height)
{
    // A program exists only above the table limit. dst already holds the first clip's samples,
    // which are read as x and then overwritten.
    if (programs_[plane])
        programs_[plane]->mapPlane(dst.pointer, dst.pitch, src1.pointer, src1.pitch, width, height, scale_,
                                   programAvx2_);
    else
        kernels_[plane](dst.pointer, dst.pitch, src1.pointer, src1.pitch, width, height, tables[plane].data());
}

} // namespace om
