#pragma once
// om_logic: combines two clips sample by sample with a bitwise or min/max operation,
// in place in the first clip's frame.

#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"

namespace om {

using LogicKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                             std::int32_t srcPitch, std::int32_t width, std::int32_t height);

// The plain kernels: dst := op(dst, src) over the rectangle.
void logicAndPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height);
void logicOrPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t width, std::int32_t height);
void logicXorPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height);
// dst AND (NOT src): keeps the first clip's bits that the second lacks. The optimised
// "andn" variants compute the other difference, (NOT dst) AND src.
void logicAndNotPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t width, std::int32_t height);
// The optimised "andn" rule, (NOT dst) AND src, in plain code: it takes the optimised
// variants' place in builds that have none (other processors than x86-64), so that the
// variant a plane gets, and its bytes, depend on the processor and the flags only.
void logicAndNotOptimisedRule(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                              std::int32_t srcPitch, std::int32_t width, std::int32_t height);
void logicMinPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height);
void logicMaxPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height);

// The six operations, indexing the optimised implementations' tables.
enum LogicOperation { LogicAnd, LogicOr, LogicXor, LogicAndNot, LogicMin, LogicMax, logicOperationCount };

class Logic : public PlaneFilter<Logic> {
public:
    static constexpr const char* scriptName = "om_logic";
    static constexpr FrameLayout layout = layouts::inPlaceTwoClips;
    static Signature signature();

    explicit Logic(const Parameters& parameters);

    static constexpr const char* unknownModeMessage =
        "logic : unknown mode. Available modes are 'and', 'or', 'xor', 'andn', 'min' and 'max'";

private:
    friend PlaneFilter<Logic>;
    void processPlane(int plane, Kernel k, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                      const SourcePlane&, std::int32_t width, std::int32_t height);
};

} // namespace om
