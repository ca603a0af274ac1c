#pragma once
// The walk across a row whose width is a multiple of 8, shared by the byte-wise
// kernels: 64-byte blocks, then whole vectors, then one 16-byte step (for vectors wider
// than 16) and one 8-byte step. Internal linkage, like the vocabulary it uses.
//
// `block(x)` runs before each 64-byte block (prefetch hints). `step.template
// operator()<W, n>(x)` handles n vectors of type W from x on; it loads all of them
// before it stores any, so that in-place kernels keep their loads ahead of the stores.

#include <cstdint>

#include "kernels/vector/sse2.h"

namespace om::kernels {
namespace {

template <class V, class Block, class Step>
inline void acrossRow(std::int32_t width, const Block& block, const Step& step)
{
    std::int32_t x = 0;
    for (; x + 64 <= width; x += 64) {
        block(x);
        step.template operator()<V, 64 / V::lanes>(x);
    }
    for (; x + V::lanes <= width; x += V::lanes) step.template operator()<V, 1>(x);
    if constexpr (V::lanes > 16) {
        if (x + 16 <= width) {
            step.template operator()<U8x16, 1>(x);
            x += 16;
        }
    }
    if (x < width) step.template operator()<U8x8, 1>(x);
}

inline void noPrefetch(std::int32_t) {}

} // namespace
} // namespace om::kernels
