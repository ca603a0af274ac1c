/*
 * Chooses one threshold kernel per plane at construction, then runs it in place on each plane it
 * is handed.
 */
#include "filters/pointwise/binarize.h"

namespace om {

Binarize::Binarize(const Parameters& parameters) : PlaneFilter(parameters)
{
    // Must come before the kernel choice, which reads upper.
    fillDeclared(*this, parameters);
    using kernels::BinarizeImplementation;
    kernels_ = pickPerPlane(kernels::binarizeTable,
                            upper ? &BinarizeImplementation::atOrBelow : &BinarizeImplementation::above);
}

void Binarize::processPlane(int plane, const Plane& dst, const SourcePlane&, const SourcePlane&, const SourcePlane&,
                            std::int32_t width, std::int32_t height)
{
    kernels_[plane](dst.pointer, dst.pitch, threshold, width, height, maximum());
}

} // namespace om
