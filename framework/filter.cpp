#include "framework/filter.h"

namespace om {

namespace {

constexpr CpuFlags anyFeature = CpuMmx | CpuIsse | CpuSse2 | Cpu3dnow | Cpu3dnowExt;

// Black luma and neutral chroma (128 at 8 bits, 2^(bits - 1) deeper); planar RGB is
// black in every plane.
constexpr std::uint16_t clearValue(int plane, const ClipInfo& clip)
{
    if (plane == 0 || clip.planarRgb) return 0;
    return static_cast<std::uint16_t>(1 << (clip.bits - 1));
}

// A chroma plane's extent of the luma interval [start, start + size): its samples
// cover luma samples [i << shift, (i + 1) << shift), and a chroma sample belongs to the
// region when its first luma sample does.
constexpr std::int32_t chromaStart(std::int32_t start, std::int32_t shift) { return start >> shift; }
constexpr std::int32_t chromaSize(std::int32_t start, std::int32_t size, std::int32_t shift)
{
    return ((start + size) >> shift) - (start >> shift);
}

} // namespace

Filter::Filter(const Parameters& p)
    : cpuFlags_(static_cast<CpuFlags>(p.cpuFlags.intValue())),
      sampleType_(p.firstClip.sampleType),
      clip_(p.firstClip),
      clipScale_(p.clipScale),
      cap_((cpuFlags_ & anyFeature) != 0 ? InstructionSet::Avx2 : InstructionSet::Plain),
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

    chromaOffX = chromaStart(offX, clip_.chromaShiftX);
    chromaOffY = chromaStart(offY, clip_.chromaShiftY);
    chromaW = chromaSize(offX, w, clip_.chromaShiftX);
    chromaH = chromaSize(offY, h, clip_.chromaShiftY);
    if (clip_.planeCount == 1) chromaW = chromaH = 0;

    // Fill values are on the 8-bit scale, or with "clipscale" the negation of the
    // script's integer in the clip's own (defaults keep their 8-bit meaning).
    const ParamValue* given[3] = {&p.modeY, &p.modeU, &p.modeV};
    for (int i = 0; i < 3; ++i) {
        PlaneMode& m = modes_[i];
        if (m.code != PlaneModeCode::Fill) continue;
        m.fillValue = p.clipScale && given[i]->supplied()
                          ? clampTo(-static_cast<std::int64_t>(given[i]->intValue()), maximum())
                          : scaleValue(clampTo(m.fillValue, 255), maximum());
    }

    using kernels::FillCopyImplementation;
    fill_ = pickPerPlane(kernels::fillCopyTable, &FillCopyImplementation::fill);
    copy_ = pickPerPlane(kernels::fillCopyTable, &FillCopyImplementation::copy);
    for (int plane = 0; plane < 3; ++plane)
        fillWhole_[plane] = kernels::pick(kernels::fillCopyTable, sampleType_, cap_, planeSize(plane).width,
                                          &FillCopyImplementation::fill);
}

Region Filter::region(int plane) const
{
    if (plane == 0) return {offX, offY, w, h};
    if (plane >= clip_.planeCount) return {};
    return {chromaOffX, chromaOffY, chromaW, chromaH};
}

Region Filter::planeSize(int plane) const
{
    const std::int32_t width = clipWidth < 0 ? 0 : clipWidth, height = clipHeight < 0 ? 0 : clipHeight;
    if (plane == 0) return {0, 0, width, height};
    if (plane >= clip_.planeCount) return {};
    return {0, 0, width >> clip_.chromaShiftX, height >> clip_.chromaShiftY};
}

void Filter::missingKernel()
{
    if (errorText_.empty())
        setError("this function has no kernel for " + std::to_string(clip_.bits) + "-bit samples yet; give it 8-bit clips");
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
P atSample(P plane, std::int32_t x, std::int32_t y, SampleType type)
{
    if (plane.pointer)
        plane.pointer += static_cast<std::ptrdiff_t>(y) * plane.pitch + static_cast<std::ptrdiff_t>(x) * sampleBytes(type);
    return plane;
}

} // namespace

void Filter::clearUnwritten(const FramePlanes& dst) const
{
    for (int p = 0; p < clip_.planeCount; ++p) {
        const Plane& d = dst.planes[p];
        if (!d.pointer) continue;
        const std::uint16_t value = clearValue(p, clip_);
        const Region whole = planeSize(p);
        if (modes_[p].code == PlaneModeCode::Leave) {
            fillWhole_[p](d.pointer, d.pitch, whole.width, whole.height, value);
            continue;
        }
        // The rows above and below the region, then the samples beside it.
        const Region r = region(p);
        fillWhole_[p](d.pointer, d.pitch, whole.width, r.y, value);
        const std::int32_t below = r.y + r.height;
        fillWhole_[p](atSample(d, 0, below, sampleType_).pointer, d.pitch, whole.width, whole.height - below, value);
        // Narrow strips: the plain kernel of the sample type, whatever their width.
        const FillKernel strip = sampleType_ == SampleType::U16 ? &fillPlain16 : &fillPlain;
        const std::int32_t right = r.x + r.width;
        if (r.x > 0) strip(atSample(d, 0, r.y, sampleType_).pointer, d.pitch, r.x, r.height, value);
        if (right < whole.width)
            strip(atSample(d, right, r.y, sampleType_).pointer, d.pitch, whole.width - right, r.height, value);
    }
}

void Filter::processPlanes(const FramePlanes& dst, const SourceFramePlanes& src1, const SourceFramePlanes& src2,
                           const SourceFramePlanes& src3)
{
    // A greyscale frame's chroma pointers, where a host gives any, lead nowhere.
    for (int p = 0; p < clip_.planeCount; ++p) {
        const Region r = region(p);
        const Plane d = atSample(dst.planes[p], r.x, r.y, sampleType_);
        const SourcePlane s1 = atSample(src1.planes[p], r.x, r.y, sampleType_);
        const SourcePlane s2 = atSample(src2.planes[p], r.x, r.y, sampleType_);
        const SourcePlane s3 = atSample(src3.planes[p], r.x, r.y, sampleType_);
        if (!d.pointer) continue;
        switch (modes_[p].code) {
        case PlaneModeCode::Fill:
            fill_[p](d.pointer, d.pitch, r.width, r.height, static_cast<std::uint16_t>(modes_[p].fillValue));
            break;
        case PlaneModeCode::CopyFirst:
            if (s1.pointer) copy_[p](d.pointer, d.pitch, s1.pointer, s1.pitch, r.width, r.height);
            break;
        case PlaneModeCode::CopySecond:
            if (s2.pointer) copy_[p](d.pointer, d.pitch, s2.pointer, s2.pitch, r.width, r.height);
            break;
        case PlaneModeCode::Process:
            if (!errorText_.empty()) break; // a filter that rejected its arguments has no kernels
            if (p == 0) processY(d, s1, s2, s3);
            else if (p == 1) processU(d, s1, s2, s3);
            else processV(d, s1, s2, s3);
            break;
        default: break;
        }
    }
    // The optimised kernels use SSE and AVX registers only, so no MMX state is left
    // to clear after the planes; AVX kernels clear their upper halves themselves.
}

} // namespace om
