#include "filters/pointwise/merge.h"


namespace om {

Merge::Merge(const Parameters& parameters) : PlaneFilter(parameters)
{
    addKernel<MergeKernel>(&mergePlain, 0, Constraint::requirement(0));
#if OMBREL_X86_KERNELS
    const kernels::MergeImplementation& simd = kernels::mergeImplementations.best();
    addKernel<MergeKernel>(simd.byFour, 1, Constraint::requirement(CpuMmx, 4));
    addKernel<MergeKernel>(simd.byEight[kernels::MergeNoPrefetch], 2, Constraint::requirement(CpuMmx, 8));
    addKernel<MergeKernel>(simd.byEight[kernels::MergePrefetchRead], 3, Constraint::requirement(CpuIsse, 8));
    addKernel<MergeKernel>(simd.byEight[kernels::MergePrefetchWrite], 4, Constraint::requirement(Cpu3dnow, 8));
#endif
}

void Merge::processPlane(int, Kernel k, const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                         const SourcePlane&, std::int32_t width, std::int32_t height)
{
    if (!src1.pointer || !src2.pointer) return;
    kernelAs<MergeKernel>(k)(dst.pointer, dst.pitch, src1.pointer, src1.pitch, src2.pointer, src2.pitch, width,
                             height);
}

} // namespace om
