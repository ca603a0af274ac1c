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

namespace kernels {

// The rules, indexing the implementations' tables. Two differences: the plain kernels'
// "andn", dst AND (NOT src), and the optimised kernels', (NOT dst) AND src, which
// the flags choose (filters/pointwise/logic.cpp).
enum LogicRule { LogicAnd, LogicOr, LogicXor, LogicNotAnd, LogicMin, LogicMax, LogicAndNot, logicRuleCount };

// The vector implementations have every rule but LogicAndNot, for widths that are
// multiples of 8; they prefetch 384 bytes ahead of both planes.
struct LogicImplementation {
    Entry<LogicKernel> rules[logicRuleCount];
};

namespace plain {
extern const LogicImplementation logic;
}
namespace sse2 {
extern const LogicImplementation logic;
}
namespace avx2 {
extern const LogicImplementation logic;
}

inline constexpr Table<LogicImplementation> logicTable{
    {{&plain::logic, OMBREL_ON_X86(&sse2::logic), OMBREL_ON_X86(&avx2::logic)}}};

} // namespace kernels
} // namespace om
