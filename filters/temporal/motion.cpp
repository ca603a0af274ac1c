#include "filters/temporal/motion.h"

namespace om {

Motion::Motion(const Parameters& parameters) : Filter(parameters)
{
    fillDeclared(*this, parameters);

    // The optimised kernels' threshold rule where the flags allow them and the
    // region's width is a multiple of 8; their sum is exact with or without the
    // byte-difference-sum instruction.
    using kernels::MotionImplementation;
    kernels_ = pickPerPlane(kernels::motionTable, [this](int plane, std::int32_t) {
        return optimisedRule(plane, CpuMmx | CpuIsse | Cpu3dnow) ? &MotionImplementation::pairedRule
                                                                 : &MotionImplementation::plainRule;
    });
}

namespace {

// Written by the luma plane, read by the chroma planes of the same frame. It lives
// with the thread making that frame, not with the filter, so that one instance may
// make frames on several threads at once: a frame's planes are made one after the
// other on one thread, and nothing else runs between them.
thread_local std::int32_t sceneDecision = Measure;

} // namespace

void Motion::processPlanes(const FramePlanes& dst, const SourceFramePlanes& src1, const SourceFramePlanes& src2,
                           const SourceFramePlanes& src3)
{
    sceneDecision = Measure;
    Filter::processPlanes(dst, src1, src2, src3);
}

void Motion::processY(const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                      const SourcePlane&)
{
    if (!src1.pointer) return; // the layout always provides frame n - 1
    const std::uint8_t r = kernels_[0](dst.pointer, dst.pitch, src1.pointer, src1.pitch, thY1, thY2, thT,
                                           Measure, sc_value, w, h, maximum());
    sceneDecision = r == 1 ? Change : NoChange;
}

void Motion::processChroma(int plane, const Plane& dst, const SourcePlane& prev)
{
    if (!prev.pointer) return;
    kernels_[plane](dst.pointer, dst.pitch, prev.pointer, prev.pitch, thC1, thC2, thT, sceneDecision,
                                   sc_value, chromaW, chromaH, maximum());
}

void Motion::processU(const Plane& dst, const SourcePlane& src1, const SourcePlane&, const SourcePlane&)
{
    processChroma(1, dst, src1);
}

void Motion::processV(const Plane& dst, const SourcePlane& src1, const SourcePlane&, const SourcePlane&)
{
    processChroma(2, dst, src1);
}

} // namespace om
