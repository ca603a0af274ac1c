#include "filters/pointwise/logic.h"

#include <string>


namespace om {

Logic::Logic(const Parameters& parameters) : PlaneFilter(parameters)
{
    fillDeclared(*this, parameters);
    using namespace kernels;
    struct Mode {
        const char* keyword;
        LogicRule rule;
    };
    // Compared in this order, whole and case-sensitive.
    static constexpr Mode modes[] = {
        {"and", LogicAnd}, {"andn", LogicAndNot}, {"or", LogicOr}, {"xor", LogicXor}, {"min", LogicMin}, {"max", LogicMax},
    };

    const Mode* chosen = nullptr;
    for (const Mode& m : modes)
        if (modeText == m.keyword) {
            chosen = &m;
            break;
        }
    if (!chosen) {
        setError(unknownModeMessage);
        return;
    }

    // "andn" takes the optimised kernels' difference, (NOT dst) AND src, where the
    // flags allow them and the region's width is a multiple of 8.
    const LogicRule rule = chosen->rule;
    kernels_ = pickPerPlane(logicTable, [this, rule](int plane, std::int32_t) {
        const LogicRule r = rule == LogicAndNot && optimisedRule(plane, CpuMmx | CpuIsse | Cpu3dnow) ? LogicNotAnd : rule;
        return [r](const LogicImplementation& i) { return i.rules[r]; };
    });
}

void Logic::processPlane(int plane, const Plane& dst, const SourcePlane& src1, const SourcePlane&, const SourcePlane&,
                         std::int32_t width, std::int32_t height)
{
    if (!src1.pointer) return;
    kernels_[plane](dst.pointer, dst.pitch, src1.pointer, src1.pitch, width, height);
}

} // namespace om
