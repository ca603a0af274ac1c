#pragma once
// A straightforward edge map to check the kernels against: every detector as a 3 x 3
// matrix with a divisor, neighbours outside the plane replaced by the nearest sample,
// and the two threshold rules written out.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "tests/support/clips.h"

namespace om::test {

struct EdgeMatrix {
    int c[9]; // row by row, top-left first
    int divisor;
};

inline constexpr EdgeMatrix sobelMatrix{{0, -1, 0, -1, 0, 1, 0, 1, 0}, 2};
inline constexpr EdgeMatrix robertsMatrix{{0, 0, 0, 0, 2, -1, 0, -1, 0}, 2};
inline constexpr EdgeMatrix laplaceMatrix{{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 8};

inline int edgeMagnitude(const PlaneImage& p, int x, int y, const EdgeMatrix& m)
{
    long long s = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            s += static_cast<long long>(m.c[(j + 1) * 3 + i + 1]) *
                 p.at(std::clamp(x + i, 0, p.width - 1), std::clamp(y + j, 0, p.height - 1));
    return static_cast<int>(std::min(255LL, std::llabs(s) / std::llabs(static_cast<long long>(m.divisor))));
}

// Plain rule: at or below t1 nothing, above t2 strong. Optimised rule: strong above
// both, the magnitude above exactly one.
inline int edgeThreshold(int m, int t1, int t2, bool optimisedRule)
{
    if (optimisedRule) return m > t1 && m > t2 ? 255 : (m > t1) != (m > t2) ? m : 0;
    return m <= t1 ? 0 : m > t2 ? 255 : m;
}

inline PlaneImage referenceEdge(const PlaneImage& p, const EdgeMatrix& m, int t1, int t2, bool optimisedRule)
{
    PlaneImage out = p;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) out.at(x, y) = static_cast<std::uint8_t>(
            edgeThreshold(edgeMagnitude(p, x, y, m), t1, t2, optimisedRule));
    return out;
}

} // namespace om::test
