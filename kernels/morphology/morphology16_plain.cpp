#include <algorithm>

#include "kernels/morphology/morphology.h"
#include "kernels/morphology/neighbourhood16.h"

namespace om {

namespace {

using namespace morphology16;

template <class Rule>
void walk16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
            std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    rectangle<Rule>(dst, dstPitch, src, srcPitch, threshold, width, height);
}

// The threshold is clamped by the filters already; a direct caller gets the same.
template <class Side>
void averageWalk16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
               std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    rectangle<AverageRule<Side>>(dst, dstPitch, src, srcPitch, std::clamp(threshold, 0, 65535), width, height);
}

} // namespace

namespace kernels::plain {
constinit const ExtremumImplementation extremum16{
    {{&walk16<SquareRule<Largest>>},
     {&walk16<HorizontalRule<Largest>>},
     {&walk16<VerticalRule<Largest>>},
     {&walk16<BothRule<Largest>>}},
    {{&walk16<SquareRule<Smallest>>},
     {&walk16<HorizontalRule<Smallest>>},
     {&walk16<VerticalRule<Smallest>>},
     {&walk16<BothRule<Smallest>>}}};
constinit const AverageImplementation average16{{&averageWalk16<Brighter>}, {&averageWalk16<Darker>}};
} // namespace kernels::plain

} // namespace om
