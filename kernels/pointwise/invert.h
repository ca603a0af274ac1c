#pragma once
// The kernel of om_invert: every sample becomes its complement within the clip's depth.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

// `maximum` is the depth's largest sample, 2^bits - 1: the 8-bit kernels are at 255
// whatever they are given, the 16-bit ones complement within it (1023 - x at 10 bits).
using InvertKernel = void (*)(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
                              std::int32_t maximum);

void invertPlain(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
                 std::int32_t maximum = 255);
void invert16Plain(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
                   std::int32_t maximum);

namespace kernels {

struct InvertImplementation {
    Entry<InvertKernel> invert;
};

namespace plain {
extern const InvertImplementation invert;
extern const InvertImplementation invert16;
}
namespace sse2 {
extern const InvertImplementation invert16;
}
namespace avx2 {
extern const InvertImplementation invert16;
}

inline constexpr Table<InvertImplementation> invertTable{
    {{&plain::invert}, {&plain::invert16, OMBREL_ON_X86(&sse2::invert16), OMBREL_ON_X86(&avx2::invert16)}}};

} // namespace kernels

} // namespace om
