#pragma once
// The kernels of the four neighbourhood filters (expand, inpand, inflate, deflate):
// the plain ones, and optimised expand and inpand of every neighbourhood, one
// implementation per instruction set. The optimised ones give the plain kernels' bytes
// for every region; rectangles narrower than their vector are handed to the plain kernels.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

// Computes the width x height destination rectangle from the source rectangle, which
// it treats as the whole picture: nothing outside either rectangle is touched.
using MorphologyKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                                  std::int32_t srcPitch, std::int32_t threshold, std::int32_t width,
                                  std::int32_t height);

// The neighbourhoods of expand and inpand; the centre always belongs to them.
enum class Neighbourhood {
    Square,     // all eight neighbours
    Horizontal, // left and right
    Vertical,   // above and below
    Both,       // the plus sign: above, left, right, below
};

// Expand: the largest value of the neighbourhood, at most the threshold above the centre.
void expandSquare(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height);
void expandHorizontal(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t threshold, std::int32_t width, std::int32_t height);
void expandVertical(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    std::int32_t threshold, std::int32_t width, std::int32_t height);
void expandBoth(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                std::int32_t threshold, std::int32_t width, std::int32_t height);
// Inpand: the smallest value, at most the threshold below the centre.
void inpandSquare(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height);
void inpandHorizontal(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t threshold, std::int32_t width, std::int32_t height);
void inpandVertical(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    std::int32_t threshold, std::int32_t width, std::int32_t height);
void inpandBoth(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                std::int32_t threshold, std::int32_t width, std::int32_t height);
// Expand and inpand on 16-bit samples, every neighbourhood (the plain kernels of the
// vector ones' narrow rectangles).
void expandSquare16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    std::int32_t threshold, std::int32_t width, std::int32_t height);
void expandHorizontal16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                        std::int32_t threshold, std::int32_t width, std::int32_t height);
void expandVertical16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t threshold, std::int32_t width, std::int32_t height);
void expandBoth16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height);
void inpandSquare16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    std::int32_t threshold, std::int32_t width, std::int32_t height);
void inpandHorizontal16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                        std::int32_t threshold, std::int32_t width, std::int32_t height);
void inpandVertical16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t threshold, std::int32_t width, std::int32_t height);
void inpandBoth16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height);
// Inflate: the average of the brighter neighbours (rounded down), by at most the
// threshold; deflate the same with the darker ones. The threshold is clamped into 0..255.
void inflatePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height);
void deflatePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height);

namespace kernels {

// Expand and inpand by neighbourhood. The vector implementations have every
// neighbourhood, for any width (they hand widths below their vector to the plain
// kernels).
struct ExtremumImplementation {
    Entry<MorphologyKernel> expand[4]; // by Neighbourhood
    Entry<MorphologyKernel> inpand[4];
};

// Inflate and deflate: 32 samples a step, 16 for narrower rectangles, the plain
// kernels below 16; the same bytes as the plain kernels. At 16 bits: 16 samples a
// step (AVX2), 8 and 4 for narrower rectangles, the plain kernels below 4.
struct AverageImplementation {
    Entry<MorphologyKernel> inflate;
    Entry<MorphologyKernel> deflate;
};

namespace plain {
extern const ExtremumImplementation extremum;
extern const AverageImplementation average;
extern const ExtremumImplementation extremum16;
extern const AverageImplementation average16;
}
namespace sse2 {
extern const ExtremumImplementation extremum;
extern const ExtremumImplementation extremum16;
extern const AverageImplementation average16;
}
namespace avx2 {
extern const ExtremumImplementation extremum;
extern const ExtremumImplementation extremum16;
extern const AverageImplementation average;
extern const AverageImplementation average16;
}

inline constexpr Table<ExtremumImplementation> extremumTable{
    {{&plain::extremum, OMBREL_ON_X86(&sse2::extremum), OMBREL_ON_X86(&avx2::extremum)}, {&plain::extremum16, OMBREL_ON_X86(&sse2::extremum16), OMBREL_ON_X86(&avx2::extremum16)}}};
inline constexpr Table<AverageImplementation> averageTable{
    {{&plain::average, nullptr, OMBREL_ON_X86(&avx2::average)}, {&plain::average16, OMBREL_ON_X86(&sse2::average16), OMBREL_ON_X86(&avx2::average16)}}};

} // namespace kernels
} // namespace om
