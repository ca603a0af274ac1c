// 16 samples a step, then the 16-byte vocabulary for the narrower rectangles.
#include "kernels/morphology/average16_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

namespace {

template <bool brighter>
void average16Avx2(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                   std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return;
    // The width counts in bytes here, as averageRectangle16 needs one whole vector: with less, its
    // last block would start before the row. 20 samples are 40 bytes, so blocks start at bytes 0
    // and 8 and overlap.
    if (width * 2 >= U8x32::lanes)
        averageRectangle16<U8x32, brighter>(dst, dstPitch, src, srcPitch, threshold, width, height);
    else averageNarrow16<brighter>(dst, dstPitch, src, srcPitch, threshold, width, height);
    U8x32::leave();
}

} // namespace

constinit const AverageImplementation average16{{&average16Avx2<true>}, {&average16Avx2<false>}};

} // namespace om::kernels::avx2
