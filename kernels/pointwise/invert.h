#pragma once
// The kernel of om_invert: every sample becomes its complement.

#include <cstdint>

namespace om {

using InvertKernel = void (*)(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height);

void invertPlain(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height);

} // namespace om
