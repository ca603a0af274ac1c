/*
 * Binds an invert kernel to each plane at construction; processing a plane then only forwards its
 * buffer, size and maximum to that kernel.
 */
#include "filters/pointwise/invert.h"

namespace om {

Invert::Invert(const Parameters& parameters) : PlaneFilter(parameters)
{
    kernels_ = pickPerPlane(kernels::invertTable, &kernels::InvertImplementation::invert);
}

void Invert::processPlane(int plane, const Plane& dst, const SourcePlane&, const SourcePlane&, const SourcePlane&,
                          std::int32_t width, std::int32_t height)
{
    kernels_[plane](dst.pointer, dst.pitch, width, height, maximum());
}

} // namespace om
