#pragma once
// The kernels of om_binarize: every sample becomes 0 or 255 against a threshold.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

using BinarizeKernel = void (*)(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                                std::int32_t height);

// 255 where the sample is above the threshold, else 0.
void binarizeAbove(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                   std::int32_t height);
// 255 where the sample is at or below the threshold, else 0.
void binarizeAtOrBelow(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                       std::int32_t height);

namespace kernels {

struct BinarizeImplementation {
    Entry<BinarizeKernel> above;
    Entry<BinarizeKernel> atOrBelow;
};

namespace plain {
extern const BinarizeImplementation binarize;
}

inline constexpr Table<BinarizeImplementation> binarizeTable{{{&plain::binarize}}};

} // namespace kernels
} // namespace om
