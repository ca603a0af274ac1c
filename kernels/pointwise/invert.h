#pragma once
// The kernel of om_invert: every sample becomes its complement.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

using InvertKernel = void (*)(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height);

void invertPlain(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height);

namespace kernels {

struct InvertImplementation {
    Entry<InvertKernel> invert;
};

namespace plain {
extern const InvertImplementation invert;
}

inline constexpr Table<InvertImplementation> invertTable{{{&plain::invert}}};

} // namespace kernels

} // namespace om
