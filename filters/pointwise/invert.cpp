#include "filters/pointwise/invert.h"

namespace om {

Invert::Invert(const Parameters& parameters) : PlaneFilter(parameters)
{
    addKernel<InvertKernel>(&invertPlain, 0, Constraint::requirement(0));
}

void Invert::processPlane(int, Kernel k, const Plane& dst, const SourcePlane&, const SourcePlane&, const SourcePlane&,
                       std::int32_t width, std::int32_t height)
{
    kernelAs<InvertKernel>(k)(dst.pointer, dst.pitch, width, height);
}

} // namespace om
