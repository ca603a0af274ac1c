#pragma once
// Every filter of the plugin, in registration order; the order is part of the plugin's
// interface (hosts list functions in it). The registry, the fuzz target and the tests
// read this list, so a new filter is added here and nowhere else.

#include <array>
#include <cstddef>

#include "filters/edge/convolution.h"
#include "filters/edge/edge.h"
#include "filters/edge/hysteresis.h"
#include "filters/lut/lut.h"
#include "filters/lut/lutxy.h"
#include "filters/morphology/average.h"
#include "filters/morphology/extremum.h"
#include "filters/pointwise/binarize.h"
#include "filters/pointwise/invert.h"
#include "filters/pointwise/logic.h"
#include "filters/pointwise/merge.h"
#include "filters/temporal/motion.h"

namespace om {

template <class... Filters>
struct FilterList {
    static constexpr std::size_t size = sizeof...(Filters);

    // One element per filter, in order: make.template operator()<F>() for each F.
    template <class Element, class Make>
    static constexpr std::array<Element, size> table(Make make)
    {
        return {make.template operator()<Filters>()...};
    }
};

using AllFilters = FilterList<Binarize, Invert, Logic, Merge, Convolution, Lut, Lutxy, Edge, Motion, Hysteresis, Expand,
                              Inpand, Inflate, Deflate>;

// The script names, in order.
inline constexpr std::array<const char*, AllFilters::size> filterNames =
    AllFilters::table<const char*>([]<class F>() { return F::scriptName; });

} // namespace om
