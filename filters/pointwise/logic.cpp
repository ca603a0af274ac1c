#include "filters/pointwise/logic.h"

#include <string>


namespace om {

Logic::Logic(const Parameters& parameters) : PlaneFilter(parameters)
{
    fillDeclared(*this, parameters);
    struct Mode {
        const char* keyword;
        LogicKernel plain;
        LogicOperation operation;
    };
    // Compared in this order, whole and case-sensitive.
    static constexpr Mode modes[] = {
        {"and", &logicAndPlain, LogicAnd},   {"andn", &logicAndNotPlain, LogicAndNot},
        {"or", &logicOrPlain, LogicOr},      {"xor", &logicXorPlain, LogicXor},
        {"min", &logicMinPlain, LogicMin},   {"max", &logicMaxPlain, LogicMax},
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

    addKernel<LogicKernel>(chosen->plain, 0, Constraint::requirement(0));
    const LogicKernel* optimised = kernels::logicImplementations.best().kernels[chosen->operation];
    // The byte minimum and maximum belong to integer SSE: those modes have no MMX variant.
    if (chosen->operation != LogicMin && chosen->operation != LogicMax) {
        addKernel<LogicKernel>(optimised[kernels::LogicNoPrefetch], 1, Constraint::requirement(CpuMmx, 8));
        addKernel<LogicKernel>(optimised[kernels::LogicPrefetchRead], 2, Constraint::requirement(CpuIsse, 8));
        addKernel<LogicKernel>(optimised[kernels::LogicPrefetchWrite], 3, Constraint::requirement(Cpu3dnow, 8));
    } else {
        addKernel<LogicKernel>(optimised[kernels::LogicPrefetchRead], 1, Constraint::requirement(CpuIsse, 8));
        addKernel<LogicKernel>(optimised[kernels::LogicPrefetchWrite], 2,
                               Constraint::requirement(CpuIsse | Cpu3dnow, 8));
    }
}

void Logic::processPlane(int, Kernel k, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                         const SourcePlane&, std::int32_t width, std::int32_t height)
{
    if (!src1.pointer) return;
    kernelAs<LogicKernel>(k)(dst.pointer, dst.pitch, src1.pointer, src1.pitch, width, height);
}

} // namespace om
