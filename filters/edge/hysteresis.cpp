#include "filters/edge/hysteresis.h"

#include <algorithm>

namespace om {


Hysteresis::Hysteresis(const Parameters& parameters) : PlaneFilter(parameters)
{
    kernels_ = pickPerPlane(kernels::hysteresisTable, &kernels::HysteresisImplementation::hysteresis);
}

void Hysteresis::processPlane(int plane, const Plane& dst, const SourcePlane& strict,
                              const SourcePlane& permissive, const SourcePlane&, std::int32_t width,
                              std::int32_t height)
{
    // The working map belongs to the thread, like the grow stack, so that one instance
    // may make frames on several threads at once; the kernel writes every byte it reads.
    thread_local std::vector<std::uint8_t> visitedMap;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (visitedMap.size() < bytes) visitedMap.resize(bytes);
    kernels_[plane](dst.pointer, dst.pitch, strict.pointer, strict.pitch, permissive.pointer,
                    permissive.pitch, visitedMap.data(), width, height, maximum());
}

} // namespace om
