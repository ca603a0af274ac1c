/*
 * Computes expand, inpand, inflate and deflate on 16-bit samples through the same rectangle walk
 * as the 8-bit kernels. Each expand and inpand function pairs a neighbourhood rule with Largest or
 * Smallest and goes through walk16, while the averages go through averageWalk16 and, having no
 * named function, leave this file only by way of average16. Both paths clamp the threshold first,
 * and nothing is kept between calls.
 */
#include <algorithm>

#include "kernels/morphology/morphology.h"
#include "kernels/morphology/neighbourhood16.h"

namespace om {

namespace {

using namespace morphology16;

// Pitches count bytes while width counts samples, so 100 samples span 200 bytes of a row. The
// destination must not overlap the source: each row still reads the source row above it after that
// row's result has been written.
template <class Rule>
void walk16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
            std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    // A threshold of -5 acts as 0 and one of 70000 as 65535.
    morphology::rectangle<Rule, Sample>(dst, dstPitch, src, srcPitch, std::clamp(threshold, 0, 65535), width, height);
}

// The thresholds are clamped by the filters already; a direct caller gets the same.
template <class Side>
void averageWalk16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
               std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    morphology::rectangle<AverageRule<Side>, Sample>(dst, dstPitch, src, srcPitch, std::clamp(threshold, 0, 65535),
                                                     width, height);
}

} // namespace

void expandSquare16(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                    std::int32_t w, std::int32_t h)
{
    walk16<SquareRule<Largest>>(d, dp, s, sp, t, w, h);
}
void expandHorizontal16(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                        std::int32_t w, std::int32_t h)
{
    walk16<HorizontalRule<Largest>>(d, dp, s, sp, t, w, h);
}
void expandVertical16(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                      std::int32_t w, std::int32_t h)
{
    walk16<VerticalRule<Largest>>(d, dp, s, sp, t, w, h);
}
void expandBoth16(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                  std::int32_t w, std::int32_t h)
{
    walk16<BothRule<Largest>>(d, dp, s, sp, t, w, h);
}
void inpandSquare16(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                    std::int32_t w, std::int32_t h)
{
    walk16<SquareRule<Smallest>>(d, dp, s, sp, t, w, h);
}
void inpandHorizontal16(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                        std::int32_t w, std::int32_t h)
{
    walk16<HorizontalRule<Smallest>>(d, dp, s, sp, t, w, h);
}
void inpandVertical16(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                      std::int32_t w, std::int32_t h)
{
    walk16<VerticalRule<Smallest>>(d, dp, s, sp, t, w, h);
}
void inpandBoth16(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                  std::int32_t w, std::int32_t h)
{
    walk16<BothRule<Smallest>>(d, dp, s, sp, t, w, h);
}

namespace kernels::plain {
// Entries follow the order of Neighbourhood. They all share one function type, so a swapped pair
// would still compile and silently run the wrong shape.
constinit const ExtremumImplementation extremum16{
    {{&expandSquare16}, {&expandHorizontal16}, {&expandVertical16}, {&expandBoth16}},
    {{&inpandSquare16}, {&inpandHorizontal16}, {&inpandVertical16}, {&inpandBoth16}}};
constinit const AverageImplementation average16{{&averageWalk16<Brighter>}, {&averageWalk16<Darker>}};
} // namespace kernels::plain

} // namespace om
