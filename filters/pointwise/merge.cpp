#include "filters/pointwise/merge.h"

#if defined(__x86_64__) || defined(_M_X64)
#include "kernels/pointwise/merge_simd.h"
#endif

namespace om {

void mergePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch, mask += maskPitch)
        for (std::int32_t x = 0; x < width; ++x) {
            // At most 255 * 256 + 128: no clamping needed.
            const std::uint32_t m = mask[x];
            dst[x] = static_cast<std::uint8_t>((dst[x] * m + src[x] * (256u - m) + 128u) >> 8);
        }
}

Signature Merge::signature()
{
    Signature s{positionalClip(), positionalClip(), positionalClip()};
    // "U" and "V" default to 2: in place, the first clip's chroma stays.
    appendCommonParameters(s, {PlaneModeCode::Process, 255}, {PlaneModeCode::CopyFirst, 255},
                           {PlaneModeCode::CopyFirst, 255});
    return s;
}

Merge::Merge(const Parameters& parameters) : PlaneFilter(parameters)
{
    addKernel<MergeKernel>(&mergePlain, 0, Constraint::requirement(0));
#if defined(__x86_64__) || defined(_M_X64)
    const kernels::MergeImplementation& simd = kernels::mergeBest();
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
