#pragma once
// The neighbourhood rules computed the slow, obvious way: every neighbour position
// clamped into the rectangle on its own, no border cases. The kernels' separate border
// paths and vectors are checked against it.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "filters/morphology/morphology.h"
#include "tests/support/clips.h"

namespace om::test {

enum class Rule { Largest, Smallest, Brighter, Darker }; // expand, inpand, inflate, deflate

inline std::vector<std::pair<int, int>> offsetsOf(Neighbourhood n)
{
    switch (n) {
    case Neighbourhood::Square: return {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    case Neighbourhood::Horizontal: return {{0, -1}, {0, 1}};
    case Neighbourhood::Vertical: return {{-1, 0}, {1, 0}};
    case Neighbourhood::Both: return {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
    }
    return {};
}

// Inflate and deflate always use the eight neighbours of "square".
inline PlaneImage reference(const PlaneImage& src, Rule rule, Neighbourhood n, int t)
{
    PlaneImage out = src;
    const bool extreme = rule == Rule::Largest || rule == Rule::Smallest;
    const std::vector<std::pair<int, int>> offsets = offsetsOf(extreme ? n : Neighbourhood::Square);
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            const int v = src.at(x, y);
            int around[8] = {}, count = 0;
            for (auto [dy, dx] : offsets)
                around[count++] = src.at(std::clamp(x + dx, 0, src.width - 1), std::clamp(y + dy, 0, src.height - 1));
            int result = v;
            if (rule == Rule::Largest) {
                const int m = std::max(v, *std::max_element(around, around + count));
                result = m - v > t ? v + t : m;
            } else if (rule == Rule::Smallest) {
                const int m = std::min(v, *std::min_element(around, around + count));
                result = v - m > t ? v - t : m;
            } else {
                int sum = 0, counted = 0;
                for (int i = 0; i < count; ++i)
                    if (rule == Rule::Brighter ? around[i] > v : around[i] < v) sum += around[i], ++counted;
                const int a = counted == 0 ? v : sum / counted;
                if (rule == Rule::Brighter) result = a - v > t ? v + t : a;
                else result = v - a > t ? v - t : a;
            }
            out.at(x, y) = static_cast<std::uint8_t>(result);
        }
    }
    return out;
}

} // namespace om::test
