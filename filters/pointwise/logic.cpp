#include "filters/pointwise/logic.h"

#include <algorithm>
#include <string>

#if defined(__x86_64__) || defined(_M_X64)
#include "kernels/pointwise/logic_simd.h"
#endif

namespace om {

namespace {

// One row loop for every operation: the inner loop has no branch, so the compiler
// vectorises it.
template <class Op>
void combineRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 std::int32_t width, std::int32_t height, Op op)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        for (std::int32_t x = 0; x < width; ++x) dst[x] = op(dst[x], src[x]);
}

} // namespace

void logicAndPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a & b; });
}

void logicOrPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a | b; });
}

void logicXorPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a ^ b; });
}

void logicAndNotPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a & static_cast<std::uint8_t>(~b); });
}

void logicAndNotOptimisedRule(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                              std::int32_t srcPitch, std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return static_cast<std::uint8_t>(~a) & b; });
}

void logicMinPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); });
}

void logicMaxPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height)
{
    combineRows(dst, dstPitch, src, srcPitch, width, height,
                [](std::uint8_t a, std::uint8_t b) { return std::max(a, b); });
}

Signature Logic::signature()
{
    Signature s{positionalClip(), positionalClip(), Parameter(ParamValue::ofString("and"), "mode")};
    appendCommonParameters(s);
    return s;
}

Logic::Logic(const Parameters& parameters) : PlaneFilter(parameters)
{
    struct Mode {
        const char* keyword;
        LogicKernel plain;
        LogicOperation operation;
    };
    // Compared in this order, whole and case-sensitive.
    static constexpr Mode modes[] = {
        {"and", &logicAndPlain, LogicAnd},   {"andn", &logicAndNotPlain, LogicAndNot},
        {"or", &logicOrPlain, LogicOr},      {"xor", &logicXorPlain, LogicXor},
        {"min", &logicMinPlain, LogicMin},   {"max", &logicMaxPlain, LogicMax},
    };

    const std::string mode = parameters.get("mode").stringValue();
    const Mode* chosen = nullptr;
    for (const Mode& m : modes)
        if (mode == m.keyword) {
            chosen = &m;
            break;
        }
    if (!chosen) {
        setError(unknownModeMessage);
        return;
    }

    addKernel<LogicKernel>(chosen->plain, 0, Constraint::requirement(0));
#if defined(__x86_64__) || defined(_M_X64)
    const LogicKernel* simd = kernels::logicBest().kernels[chosen->operation];
    const LogicKernel noPrefetch = simd[kernels::LogicNoPrefetch], prefetchRead = simd[kernels::LogicPrefetchRead],
                      prefetchWrite = simd[kernels::LogicPrefetchWrite];
#else
    // Plain code in the optimised variants' place: their "andn" rule, and for the other
    // modes the plain kernel, which gives the same bytes.
    const LogicKernel standIn = chosen->operation == LogicAndNot ? &logicAndNotOptimisedRule : chosen->plain;
    const LogicKernel noPrefetch = standIn, prefetchRead = standIn, prefetchWrite = standIn;
#endif
    // The byte minimum and maximum belong to integer SSE: those modes have no MMX variant.
    if (chosen->operation != LogicMin && chosen->operation != LogicMax) {
        addKernel<LogicKernel>(noPrefetch, 1, Constraint::requirement(CpuMmx, 8));
        addKernel<LogicKernel>(prefetchRead, 2, Constraint::requirement(CpuIsse, 8));
        addKernel<LogicKernel>(prefetchWrite, 3, Constraint::requirement(Cpu3dnow, 8));
    } else {
        addKernel<LogicKernel>(prefetchRead, 1, Constraint::requirement(CpuIsse, 8));
        addKernel<LogicKernel>(prefetchWrite, 2, Constraint::requirement(CpuIsse | Cpu3dnow, 8));
    }
}

void Logic::processPlane(int, Kernel k, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                         const SourcePlane&, std::int32_t width, std::int32_t height)
{
    if (!src1.pointer) return;
    kernelAs<LogicKernel>(k)(dst.pointer, dst.pitch, src1.pointer, src1.pitch, width, height);
}

} // namespace om
