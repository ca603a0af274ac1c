/*
 * Blends into the first clip's frame with kernels chosen from each plane's region width.
 */
#include "filters/pointwise/merge.h"


namespace om {

Merge::Merge(const Parameters& parameters) : PlaneFilter(parameters)
{
    using kernels::MergeImplementation;
    kernels_ = pickPerPlane(kernels::mergeTable, [](int, std::int32_t width) {
        // A width of 16 takes byEight; 20 leaves a remainder of 4 and takes byFour.
        return width % 8 == 0 ? &MergeImplementation::byEight : &MergeImplementation::byFour;
    });
}

void Merge::processPlane(int plane, const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                         const SourcePlane&, std::int32_t width, std::int32_t height)
{
    // If either source is absent, dst keeps its samples.
    if (!src1.pointer || !src2.pointer) return;
    kernels_[plane](dst.pointer, dst.pitch, src1.pointer, src1.pitch, src2.pointer, src2.pitch, width, height,
                    maximum());
}

} // namespace om
