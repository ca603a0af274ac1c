#pragma once
// The kernel of om_hysteresis: growing the strict mask's seeds through the permissive
// mask's 8-connected areas.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

using HysteresisKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* strict,
                                  std::int32_t strictPitch, const std::uint8_t* permissive,
                                  std::int32_t permissivePitch, std::uint8_t* visited, std::int32_t width,
                                  std::int32_t height);

// Writes exactly the width x height rectangle of dst and the first width x height
// bytes of `visited` (its working map, rows of `width` bytes), and reads the same
// rectangle of both masks.
void hysteresisKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* strict, std::int32_t strictPitch,
                      const std::uint8_t* permissive, std::int32_t permissivePitch, std::uint8_t* visited,
                      std::int32_t width, std::int32_t height);

namespace kernels {

struct HysteresisImplementation {
    Entry<HysteresisKernel> hysteresis;
};

namespace plain {
extern const HysteresisImplementation hysteresis;
}

inline constexpr Table<HysteresisImplementation> hysteresisTable{{{&plain::hysteresis}}};

} // namespace kernels
} // namespace om
