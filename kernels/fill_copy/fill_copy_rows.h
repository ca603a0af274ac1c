#pragma once
// The optimised fill and copy, written once over a vector type V and instantiated by
// fill_copy_sse2.cpp and fill_copy_avx2.cpp with their own instruction sets (internal
// linkage). The width is a multiple of 8.

#include <cstdint>

#include "kernels/fill_copy/fill_copy.h"
#include "kernels/vector/rows.h"

namespace om::kernels {
namespace {

// Rows of `bytes` bytes stored with the pattern v (v16 where a step is 16 bytes wide).
template <class V>
void storeRows(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t bytes, std::int32_t height,
               typename V::Vec v, U8x16::Vec v16)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch) {
        const auto step = [&]<class W, int n>(std::int32_t x) {
            typename W::Vec w;
            if constexpr (W::lanes == V::lanes) w = v;
            else w = v16;
            for (int k = 0; k < n; ++k) W::store(dst + x + k * W::lanes, w);
        };
        acrossRow<V>(bytes, noPrefetch, step);
    }
    V::leave();
}

template <class V>
void fillRows(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height, std::uint16_t sample)
{
    const std::uint8_t value = static_cast<std::uint8_t>(sample);
    storeRows<V>(dst, dstPitch, width, height, V::set8(value), U8x16::set8(value));
}

template <class V>
void copyRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
              std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        const auto block = [&](std::int32_t x) {
            _mm_prefetch(reinterpret_cast<const char*>(src + x + 384), _MM_HINT_NTA);
        };
        const auto step = [&]<class W, int n>(std::int32_t x) {
            typename W::Vec r[n];
            for (int k = 0; k < n; ++k) r[k] = W::load(src + x + k * W::lanes);
            for (int k = 0; k < n; ++k) W::store(dst + x + k * W::lanes, r[k]);
        };
        acrossRow<V>(width, block, step);
    }
    V::leave();
}

// 16-bit samples: the byte walk over twice the width, with the sample in every
// 16-bit lane (a multiple of 8 samples is a multiple of 16 bytes).
template <class V>
void fillRows16(std::uint8_t* dst, std::int32_t dstPitch, std::int32_t width, std::int32_t height,
                std::uint16_t sample)
{
    const auto value = static_cast<std::int16_t>(sample);
    storeRows<V>(dst, dstPitch, width * 2, height, V::set16(value), U8x16::set16(value));
}

template <class V>
void copyRows16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                std::int32_t width, std::int32_t height)
{
    copyRows<V>(dst, dstPitch, src, srcPitch, width * 2, height);
}

template <class V>
constexpr FillCopyImplementation makeFillCopy()
{
    return {{&fillRows<V>, 8}, {&copyRows<V>, 8}};
}

template <class V>
constexpr FillCopyImplementation makeFillCopy16()
{
    return {{&fillRows16<V>, 8}, {&copyRows16<V>, 8}};
}

} // namespace
} // namespace om::kernels
