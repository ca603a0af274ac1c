/*
 * Computes expand, inpand, inflate and deflate on 8-bit samples by handing a rule to the shared
 * rectangle walk, which applies it once per sample. The functions fill the two tables at the end
 * and also serve the vector kernels as the fallback for narrow rectangles, so a change in their
 * results must be matched there byte for byte.
 */
#include <algorithm>

#include "kernels/morphology/morphology.h"
#include "kernels/morphology/neighbourhood.h"

namespace om {

namespace {

using namespace morphology;

template <class Rule>
void walk(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
          std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    // The threshold passes through as given: callers of expand and inpand must keep it in 0..255,
    // the range the bounds in limit are made for.
    rectangle<Rule>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

} // namespace

// Centre 100, largest neighbour 180 and threshold 30 give the bound 130, which is written instead
// of 180.
void expandSquare(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                  std::int32_t w, std::int32_t h)
{
    walk<SquareRule<Largest>>(d, dp, s, sp, t, w, h);
}
void expandHorizontal(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                      std::int32_t w, std::int32_t h)
{
    walk<HorizontalRule<Largest>>(d, dp, s, sp, t, w, h);
}
void expandVertical(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                    std::int32_t w, std::int32_t h)
{
    walk<VerticalRule<Largest>>(d, dp, s, sp, t, w, h);
}
void expandBoth(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                std::int32_t w, std::int32_t h)
{
    walk<BothRule<Largest>>(d, dp, s, sp, t, w, h);
}
void inpandSquare(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                  std::int32_t w, std::int32_t h)
{
    walk<SquareRule<Smallest>>(d, dp, s, sp, t, w, h);
}
// At width 1 both neighbours are the sample itself, so it comes out unchanged.
void inpandHorizontal(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                      std::int32_t w, std::int32_t h)
{
    walk<HorizontalRule<Smallest>>(d, dp, s, sp, t, w, h);
}
void inpandVertical(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                    std::int32_t w, std::int32_t h)
{
    walk<VerticalRule<Smallest>>(d, dp, s, sp, t, w, h);
}
void inpandBoth(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                std::int32_t w, std::int32_t h)
{
    walk<BothRule<Smallest>>(d, dp, s, sp, t, w, h);
}

// The threshold is clamped by the filters already; a direct caller gets the same.
void inflatePlain(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                  std::int32_t w, std::int32_t h)
{
    // Centre 100 with brighter neighbours 110 and 113 has E = 23 and k = 2; the quotient 11 gives
    // 111.
    walk<AverageRule<Brighter>>(d, dp, s, sp, std::clamp(t, 0, 255), w, h);
}
void deflatePlain(std::uint8_t* d, std::int32_t dp, const std::uint8_t* s, std::int32_t sp, std::int32_t t,
                  std::int32_t w, std::int32_t h)
{
    // Centre 100 with darker neighbours 90 and 87 has E = 23 and k = 2; the dividend 24 gives the
    // quotient 12 and the result 88, which is 88.5 rounded down.
    walk<AverageRule<Darker>>(d, dp, s, sp, std::clamp(t, 0, 255), w, h);
}

namespace kernels::plain {
constinit const ExtremumImplementation extremum{
    {{&expandSquare}, {&expandHorizontal}, {&expandVertical}, {&expandBoth}},
    {{&inpandSquare}, {&inpandHorizontal}, {&inpandVertical}, {&inpandBoth}}};
constinit const AverageImplementation average{{&inflatePlain}, {&deflatePlain}};
} // namespace kernels::plain

} // namespace om
