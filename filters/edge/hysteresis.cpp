#include "filters/edge/hysteresis.h"

#include <algorithm>

namespace om {


Hysteresis::Hysteresis(const Parameters& parameters) : PlaneFilter(parameters)
{
    addKernel<HysteresisKernel>(&hysteresisKernel, 0, Constraint::requirement(0));
}

void Hysteresis::processPlane(int, Kernel k, const Plane& dst, const SourcePlane& strict,
                              const SourcePlane& permissive, const SourcePlane&, std::int32_t width,
                              std::int32_t height)
{
    if (visitedMap.empty())
        visitedMap.resize(std::max(static_cast<std::size_t>(w) * h, static_cast<std::size_t>(chromaW) * chromaH));
    kernelAs<HysteresisKernel>(k)(dst.pointer, dst.pitch, strict.pointer, strict.pitch, permissive.pointer,
                                  permissive.pitch, visitedMap.data(), width, height);
}

} // namespace om
