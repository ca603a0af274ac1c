/*
 * Gives plane fills and copies one call shape each, so a caller can hold a routine behind a
 * pointer; the plain versions declared below match those shapes.
 */
#pragma once
// Filling and copying plane rectangles: the kernels behind the plane modes.

#include <cstdint>

namespace om {

using FillKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height,
                            std::uint8_t value);
using CopyKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                            std::int32_t width, std::int32_t height);

// The value is one byte, so it cannot carry a deeper sample.
void fillPlain(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height, std::uint8_t value);
void copyPlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
               std::int32_t width, std::int32_t height);

} // namespace om
