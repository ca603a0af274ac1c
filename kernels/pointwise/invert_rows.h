#pragma once
// The optimised 16-bit invert, written once over a vector type V and instantiated by
// invert_sse2.cpp and invert_avx2.cpp with their own instruction sets (internal linkage).

#include <cstdint>

#include "kernels/pointwise/invert.h"
#include "kernels/vector/rows.h"

namespace om::kernels {
namespace {

// The width is a multiple of 8 samples, so the byte walk over twice the width keeps
// every 16-bit lane whole.
template <class V>
void invertRows16(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
                  std::int32_t maximum)
{
    const auto m = static_cast<std::int16_t>(maximum);
    const typename V::Vec full = V::set16(m);
    const U8x16::Vec full16 = U8x16::set16(m);
    for (std::int32_t y = 0; y < height; ++y, dst += pitch) {
        const auto step = [&]<class W, int n>(std::int32_t x) {
            typename W::Vec f;
            if constexpr (W::lanes == V::lanes) f = full;
            else f = full16;
            typename W::Vec r[n];
            for (int k = 0; k < n; ++k) r[k] = W::sub16(f, W::load(dst + x + k * W::lanes));
            for (int k = 0; k < n; ++k) W::store(dst + x + k * W::lanes, r[k]);
        };
        acrossRow<V>(width * 2, noPrefetch, step);
    }
    V::leave();
}

template <class V>
constexpr InvertImplementation makeInvert16()
{
    return {{&invertRows16<V>, 8}};
}

} // namespace
} // namespace om::kernels
