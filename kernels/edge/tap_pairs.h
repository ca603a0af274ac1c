#pragma once
// The nine taps of a 3x3 matrix as five vectors of coefficient pairs, (m[2i], m[2i+1])
// in every 32-bit lane (the last pair (m[8], 0)), for multiply-adds of two neighbours
// interleaved in 16-bit lanes. Shared by the 8- and 16-bit custom detectors; internal
// linkage, as every header compiled per instruction set.

#include <cstdint>

namespace om::kernels {
namespace {

template <class V>
void pairTaps(const std::int16_t* m, typename V::Vec (&pairs)[5])
{
    const auto pair = [](std::int16_t first, std::int16_t second) {
        return V::set32(static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16 |
                                                  static_cast<std::uint16_t>(first)));
    };
    for (int i = 0; i < 4; ++i) pairs[i] = pair(m[2 * i], m[2 * i + 1]);
    pairs[4] = pair(m[8], 0);
}

} // namespace
} // namespace om::kernels
