#pragma once
// The kernels of om_logic: the plain ones for any width, and optimised ones for widths
// that are multiples of 8, one implementation per instruction set.

#include <cstdint>

#include "kernels/instruction_sets.h"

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
void logicMinPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height);
void logicMaxPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t width, std::int32_t height);

// The six operations, indexing the optimised implementations' tables.
enum LogicOperation { LogicAnd, LogicOr, LogicXor, LogicAndNot, LogicMin, LogicMax, logicOperationCount };

namespace kernels {

// What each 64-byte step prefetches, 384 bytes ahead.
enum LogicPrefetch {
    LogicNoPrefetch,    // nothing
    LogicPrefetchRead,  // destination and source, into all cache levels
    LogicPrefetchWrite, // the destination with intent to write, the source as above
    logicPrefetchCount
};

// kernels[operation][prefetch]; LogicAndNot computes (NOT dst) AND src.
struct LogicImplementation {
    LogicKernel kernels[logicOperationCount][logicPrefetchCount];
};

// The plain kernels, but (NOT dst) AND src for "andn"; the prefetch makes no difference.
namespace standIn {
extern const LogicImplementation logic;
}

#if OMBREL_X86_KERNELS
namespace sse2 {
extern const LogicImplementation logic;
}
namespace avx2 {
extern const LogicImplementation logic;
}

inline constexpr PerInstructionSet<LogicImplementation> logicImplementations{&sse2::logic, &avx2::logic,
                                                                             &standIn::logic};
#else
inline constexpr PerInstructionSet<LogicImplementation> logicImplementations{nullptr, nullptr, &standIn::logic};
#endif

} // namespace kernels
} // namespace om
