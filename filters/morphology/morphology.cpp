#include "filters/morphology/morphology.h"

namespace om {

std::optional<Neighbourhood> neighbourhoodNamed(std::string_view mode)
{
    if (mode == "square") return Neighbourhood::Square;
    if (mode == "horizontal") return Neighbourhood::Horizontal;
    if (mode == "vertical") return Neighbourhood::Vertical;
    if (mode == "both") return Neighbourhood::Both;
    return std::nullopt;
}

void Morphology::addExtremumKernels(std::string_view mode, const ExtremumKernels& k, const char* unknownModeMessage)
{
    const std::optional<Neighbourhood> n = neighbourhoodNamed(mode);
    if (!n) {
        setError(unknownModeMessage);
        return;
    }
    addKernel<MorphologyKernel>(k.plain.byNeighbourhood[static_cast<int>(*n)], 0, Constraint::requirement(0));
    if (*n == Neighbourhood::Square && k.optimisedSquare) {
        // One method for both: it needs the integer-SSE byte maximum and minimum,
        // which 3DNow! processors have only with integer SSE.
        addKernel<MorphologyKernel>(k.optimisedSquare, 1, Constraint::requirement(CpuIsse, 8));
        addKernel<MorphologyKernel>(k.optimisedSquare, 2, Constraint::requirement(CpuIsse | Cpu3dnow, 8));
    }
}

void Morphology::processPlane(int plane, Kernel k, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                              const SourcePlane&, std::int32_t width, std::int32_t height)
{
    kernelAs<MorphologyKernel>(k)(dst.pointer, dst.pitch, src1.pointer, src1.pitch, plane == 0 ? thY : thC, width,
                                  height);
}

} // namespace om
