#pragma once
// The optimised 16-bit binarize, written once over a vector type V and instantiated by
// binarize_sse2.cpp and binarize_avx2.cpp with their own instruction sets (internal
// linkage).

#include <cstdint>

#include "kernels/fill_copy/fill_copy.h"
#include "kernels/pointwise/binarize.h"
#include "kernels/vector/rows.h"

namespace om::kernels {
namespace {

// x > t exactly where the saturating difference x - t is not zero; the comparison
// with zero gives the at-or-below mask. The width is a multiple of 8 samples.
template <class V, bool above>
void binarizeRows16(std::uint8_t* dst, std::int32_t pitch, std::int32_t threshold, std::int32_t width,
                    std::int32_t height, std::int32_t maximum)
{
    if (threshold < 0 || threshold > 65535) {
        const bool sampleAbove = threshold < 0;
        fillPlain16(dst, pitch, width, height, sampleAbove == above ? static_cast<std::uint16_t>(maximum) : 0);
        return;
    }
    const auto t = static_cast<std::int16_t>(threshold), m = static_cast<std::int16_t>(maximum);
    const typename V::Vec tv = V::set16(t), full = V::set16(m);
    const U8x16::Vec tv16 = U8x16::set16(t), full16 = U8x16::set16(m);
    for (std::int32_t y = 0; y < height; ++y, dst += pitch) {
        const auto step = [&]<class W, int n>(std::int32_t x) {
            typename W::Vec tw, fw;
            if constexpr (W::lanes == V::lanes) tw = tv, fw = full;
            else tw = tv16, fw = full16;
            typename W::Vec r[n];
            for (int k = 0; k < n; ++k) {
                const typename W::Vec atOrBelow = W::cmpeq16(W::subsu16(W::load(dst + x + k * W::lanes), tw), W::zero());
                r[k] = above ? W::andnot(atOrBelow, fw) : W::and_(atOrBelow, fw);
            }
            for (int k = 0; k < n; ++k) W::store(dst + x + k * W::lanes, r[k]);
        };
        acrossRow<V>(width * 2, noPrefetch, step);
    }
    V::leave();
}

template <class V>
constexpr BinarizeImplementation makeBinarize16()
{
    return {{&binarizeRows16<V, true>, 8}, {&binarizeRows16<V, false>, 8}};
}

} // namespace
} // namespace om::kernels
