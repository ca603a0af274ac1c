#include "framework/filter.h"

namespace om {

Filter::Filter(const Parameters& p)
    : cpuFlags_(static_cast<CpuFlags>(p.cpuFlags.intValue())),
      modes_{p.modeY.planeMode(), p.modeU.planeMode(), p.modeV.planeMode()},
      offX(p.offX.intValue()),
      offY(p.offY.intValue()),
      w(p.w.intValue()),
      h(p.h.intValue()),
      clipWidth(p.firstClip.width),
      clipHeight(p.firstClip.height)
{
    if (offX < 0 || offX > clipWidth) offX = 0;
    if (offY < 0 || offY > clipHeight) offY = 0;
    if (w > clipWidth || w < 0) w = clipWidth;
    if (h > clipHeight || h < 0) h = clipHeight;
    // Each value is clamped alone, so offset plus size may pass the plane's edge:
    // cut the region there, nothing outside a plane is ever touched.
    if (w > clipWidth - offX) w = clipWidth - offX;
    if (h > clipHeight - offY) h = clipHeight - offY;
    if (w < 0) w = 0; // a clip without a size (no first clip)
    if (h < 0) h = 0;

    chromaOffX = offX / 2;
    chromaOffY = offY / 2;
    chromaW = (w + offX) / 2 - offX / 2;
    chromaH = (h + offY) / 2 - offY / 2;

    const Constraint none = Constraint::requirement(0);
    fillKernels.add(&fillPlain, 0, none);
    copyKernels.add(&copyPlain, 0, none);
#if OMBREL_X86_KERNELS
    const kernels::FillCopyImplementation& simd = kernels::fillCopyImplementations.best();
    fillKernels.add(simd.fill, 1, Constraint::requirement(CpuMmx, 8));
    fillKernels.add(simd.fill, 2, Constraint::requirement(CpuIsse, 8));
    fillKernels.add(simd.fill, 3, Constraint::requirement(Cpu3dnow, 8));
    copyKernels.add(simd.copy, 1, Constraint::requirement(CpuMmx, 8));
    copyKernels.add(simd.copyPrefetch, 2, Constraint::requirement(CpuIsse, 8));
    copyKernels.add(simd.copyPrefetch, 3, Constraint::requirement(Cpu3dnow, 8));
#endif
}

Region Filter::region(int plane) const
{
    if (plane == 0) return {offX, offY, w, h};
    return {chromaOffX, chromaOffY, chromaW, chromaH};
}

void Filter::rewriteModesForInPlace()
{
    for (PlaneMode& m : modes_)
        if (m.code == PlaneModeCode::CopyFirst) m = {PlaneModeCode::Leave, 255};
    for (PlaneMode& m : modes_)
        if (m.code == PlaneModeCode::CopySecond) m = {PlaneModeCode::CopyFirst, 255};
}

void Filter::leaveModesWithoutSource(bool hasFirstSource, bool hasSecondSource)
{
    for (PlaneMode& m : modes_) {
        if ((m.code == PlaneModeCode::CopyFirst && !hasFirstSource) ||
            (m.code == PlaneModeCode::CopySecond && !hasSecondSource))
            m = {PlaneModeCode::Leave, 255};
    }
}

namespace {

template <class P>
P atRegion(P plane, const Region& r)
{
    if (plane.pointer) plane.pointer += static_cast<std::ptrdiff_t>(r.y) * plane.pitch + r.x;
    return plane;
}

} // namespace

void Filter::processPlanes(const FramePlanes& dst, const SourceFramePlanes& src1, const SourceFramePlanes& src2,
                           const SourceFramePlanes& src3)
{
    for (int p = 0; p < 3; ++p) {
        const Region r = region(p);
        const Plane d = atRegion(dst.planes[p], r);
        const SourcePlane s1 = atRegion(src1.planes[p], r);
        const SourcePlane s2 = atRegion(src2.planes[p], r);
        const SourcePlane s3 = atRegion(src3.planes[p], r);
        if (!d.pointer) continue;
        const Constraint query = Constraint::query(cpuFlags_, r.width, r.height, d.pointer, d.pitch);
        switch (modes_[p].code) {
        case PlaneModeCode::Fill:
            fillKernels.pick(query)(d.pointer, d.pitch, r.width, r.height, modes_[p].fillValue);
            break;
        case PlaneModeCode::CopyFirst:
            if (s1.pointer) copyKernels.pick(query)(d.pointer, d.pitch, s1.pointer, s1.pitch, r.width, r.height);
            break;
        case PlaneModeCode::CopySecond:
            if (s2.pointer) copyKernels.pick(query)(d.pointer, d.pitch, s2.pointer, s2.pitch, r.width, r.height);
            break;
        case PlaneModeCode::Process: {
            const Kernel k = kernels.pick(query);
            if (!k) break; // a filter that rejected its arguments has no kernel
            if (p == 0) processY(k, d, s1, s2, s3);
            else if (p == 1) processU(k, d, s1, s2, s3);
            else processV(k, d, s1, s2, s3);
            break;
        }
        default: break;
        }
    }
    // The optimised kernels use SSE and AVX registers only, so no MMX state is left
    // to clear after the planes; AVX kernels clear their upper halves themselves.
}

} // namespace om
