#include "filters/temporal/motion.h"

#include "filters/edge/map_thresholds.h"

#if defined(__x86_64__) || defined(_M_X64)
#include "kernels/temporal/motion_simd.h"
#endif

namespace om {

namespace {

// Writes the mask and, when measuring, returns the sum of absolute differences.
// Frame n's sample is read before its place is overwritten, so one pass serves both;
// a scene change then overwrites the mask with the fill.
template <bool measure, bool optimisedRule>
std::uint64_t maskRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                       std::uint8_t t1, std::uint8_t t2, std::int32_t width, std::int32_t height)
{
    // 32-bit partial sums stay exact up to 2^24 samples (255 x 2^24 < 2^32).
    constexpr std::int32_t chunk = 1 << 24;
    std::uint64_t total = 0;
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, prev += prevPitch) {
        for (std::int32_t x0 = 0; x0 < width; x0 += chunk) {
            const std::int32_t end = width - x0 > chunk ? x0 + chunk : width;
            std::uint32_t sum = 0;
            for (std::int32_t x = x0; x < end; ++x) {
                const std::uint8_t a = dst[x], b = prev[x];
                const std::uint8_t m = static_cast<std::uint8_t>(a > b ? a - b : b - a);
                if constexpr (measure) sum += m;
                dst[x] = optimisedRule ? mapThresholdsOptimised(m, t1, t2) : mapThresholds(m, t1, t2);
            }
            total += sum;
        }
    }
    return total;
}

std::uint8_t asByte(std::int32_t v) { return static_cast<std::uint8_t>(clampByte(v)); }

} // namespace

bool isSceneChange(std::uint64_t differenceSum, std::int32_t thT, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return false; // no sample: the sum 0 exceeds nothing
    const std::uint64_t samples = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (thT < 0) return true;
    // S > thT x N without forming the product: compare the quotient, then the remainder.
    const std::uint64_t quotient = differenceSum / samples;
    const auto threshold = static_cast<std::uint64_t>(thT);
    return quotient > threshold || (quotient == threshold && differenceSum % samples != 0);
}

namespace {

template <bool optimisedRule>
std::uint8_t motionWithRule(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev,
                            std::int32_t prevPitch, std::int32_t t1, std::int32_t t2, std::int32_t thT,
                            std::int32_t decision, std::int32_t scValue, std::int32_t width, std::int32_t height)
{
    if (decision == Change) {
        fillPlain(dst, dstPitch, width, height, asByte(scValue));
        return 1;
    }
    if (decision >= 2) {
        maskRows<false, optimisedRule>(dst, dstPitch, prev, prevPitch, asByte(t1), asByte(t2), width, height);
        return 0;
    }
    const std::uint64_t sum =
        maskRows<true, optimisedRule>(dst, dstPitch, prev, prevPitch, asByte(t1), asByte(t2), width, height);
    if (!isSceneChange(sum, thT, width, height)) return 0;
    fillPlain(dst, dstPitch, width, height, asByte(scValue));
    return 1;
}

} // namespace

std::uint8_t motionPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                         std::int32_t t1, std::int32_t t2, std::int32_t thT, std::int32_t decision,
                         std::int32_t scValue, std::int32_t width, std::int32_t height)
{
    return motionWithRule<false>(dst, dstPitch, prev, prevPitch, t1, t2, thT, decision, scValue, width, height);
}

std::uint8_t motionOptimisedRule(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev,
                                 std::int32_t prevPitch, std::int32_t t1, std::int32_t t2, std::int32_t thT,
                                 std::int32_t decision, std::int32_t scValue, std::int32_t width,
                                 std::int32_t height)
{
    return motionWithRule<true>(dst, dstPitch, prev, prevPitch, t1, t2, thT, decision, scValue, width, height);
}

Signature Motion::signature()
{
    Signature s{positionalClip(),
                Parameter(ParamValue::ofInt(10), "thY1"),
                Parameter(ParamValue::ofInt(10), "thY2"),
                Parameter(ParamValue::ofInt(10), "thC1"),
                Parameter(ParamValue::ofInt(10), "thC2"),
                Parameter(ParamValue::ofInt(10), "thT"),
                Parameter(ParamValue::ofInt(0), "sc_value")};
    appendCommonParameters(s);
    return s;
}

Motion::Motion(const Parameters& parameters) : Filter(parameters)
{
    thY1 = clampByte(parameters.get("thY1").intValue());
    thY2 = clampByte(parameters.get("thY2").intValue());
    thC1 = clampByte(parameters.get("thC1").intValue());
    thC2 = clampByte(parameters.get("thC2").intValue());
    thT = clampByte(parameters.get("thT").intValue());
    sc_value = clampByte(parameters.get("sc_value").intValue());

    addKernel<MotionKernel>(&motionPlain, 0, Constraint::requirement(0));
    // One implementation serves the three optimised entries: its sum is exact with
    // or without the byte-difference-sum instruction, and all three apply the
    // optimised threshold rule (in plain code where no optimised kernel is built).
#if defined(__x86_64__) || defined(_M_X64)
    const MotionKernel optimised = kernels::motionBest().motion;
#else
    const MotionKernel optimised = &motionOptimisedRule;
#endif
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
