#include "filters/pointwise/binarize.h"

namespace om {

Binarize::Binarize(const Parameters& parameters) : PlaneFilter(parameters)
{
    fillDeclared(*this, parameters);
    const BinarizeKernel k = upper ? &binarizeAtOrBelow : &binarizeAbove;
    addKernel<BinarizeKernel>(k, 0, Constraint::requirement(0));
}

void Binarize::processPlane(int, Kernel k, const Plane& dst, const SourcePlane&, const SourcePlane&, const SourcePlane&,
                       std::int32_t width, std::int32_t height)
{
    kernelAs<BinarizeKernel>(k)(dst.pointer, dst.pitch, threshold, width, height);
}

} // namespace om
