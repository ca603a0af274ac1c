#include "filters/temporal/motion.h"

namespace om {

Motion::Motion(const Parameters& parameters) : Filter(parameters)
{
    fillDeclared(*this, parameters);

    addKernel<MotionKernel>(&motionPlain, 0, Constraint::requirement(0));
    // One implementation serves the three optimised entries: its sum is exact with
    // or without the byte-difference-sum instruction, and all three apply the
    // optimised threshold rule.
    const MotionKernel optimised = kernels::motionImplementations.best().motion;
    addKernel<MotionKernel>(optimised, 1, Constraint::requirement(CpuMmx, 8));
    addKernel<MotionKernel>(optimised, 2, Constraint::requirement(CpuIsse, 8));
    addKernel<MotionKernel>(optimised, 3, Constraint::requirement(Cpu3dnow, 8));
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

void Motion::processY(Kernel kernel, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                      const SourcePlane&)
{
    if (!src1.pointer) return; // the layout always provides frame n - 1
    const std::uint8_t r = kernelAs<MotionKernel>(kernel)(dst.pointer, dst.pitch, src1.pointer, src1.pitch, thY1,
                                                         thY2, thT, Measure, sc_value, w, h);
    sceneDecision = r == 1 ? Change : NoChange;
}

void Motion::processChroma(Kernel kernel, const Plane& dst, const SourcePlane& prev)
{
    if (!prev.pointer) return;
    kernelAs<MotionKernel>(kernel)(dst.pointer, dst.pitch, prev.pointer, prev.pitch, thC1, thC2, thT, sceneDecision,
                                   sc_value, chromaW, chromaH);
}

void Motion::processU(Kernel kernel, const Plane& dst, const SourcePlane& src1, const SourcePlane&, const SourcePlane&)
{
    processChroma(kernel, dst, src1);
}

void Motion::processV(Kernel kernel, const Plane& dst, const SourcePlane& src1, const SourcePlane&, const SourcePlane&)
{
    processChroma(kernel, dst, src1);
}

} // namespace om
