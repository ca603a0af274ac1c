#pragma once
// The kernels of om_binarize: every sample becomes 0 or the full mask against a threshold.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

// `maximum` is the depth's full mask, 2^bits - 1 (the 8-bit kernels write 255).
using BinarizeKernel = void (*)(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                                std::int32_t height, std::int32_t maximum);

// The full mask where the sample is above the threshold, else 0.
void binarizeAbove(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                   std::int32_t height, std::int32_t maximum = 255);
// The full mask where the sample is at or below the threshold, else 0.
void binarizeAtOrBelow(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                       std::int32_t height, std::int32_t maximum = 255);
void binarize16Above(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                     std::int32_t height, std::int32_t maximum);
void binarize16AtOrBelow(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                         std::int32_t height, std::int32_t maximum);

namespace kernels {

struct BinarizeImplementation {
    Entry<BinarizeKernel> above;
    Entry<BinarizeKernel> atOrBelow;
};

namespace plain {
extern const BinarizeImplementation binarize;
extern const BinarizeImplementation binarize16;
}
namespace sse2 {
extern const BinarizeImplementation binarize16;
}
namespace avx2 {
extern const BinarizeImplementation binarize16;
}

inline constexpr Table<BinarizeImplementation> binarizeTable{
    {{&plain::binarize},
     {&plain::binarize16, OMBREL_ON_X86(&sse2::binarize16), OMBREL_ON_X86(&avx2::binarize16)}}};

} // namespace kernels
} // namespace om
