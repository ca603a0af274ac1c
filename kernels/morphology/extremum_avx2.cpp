#include "kernels/morphology/square_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

namespace {

template <class Op>
void squareWide(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                std::int32_t threshold, std::int32_t width, std::int32_t height)
{
    if (width * Op::bytes >= U8x32::lanes && height > 0) {
        squareRectangle<U8x32, Op>(dst, dstPitch, src, srcPitch, threshold, width, height);
        U8x32::leave();
    } else {
        squareNarrow<Op>(dst, dstPitch, src, srcPitch, threshold, width, height);
    }
}

} // namespace

constinit const ExtremumImplementation extremum{{{&squareWide<SquareExpand>}}, {{&squareWide<SquareInpand>}}};
constinit const ExtremumImplementation extremum16{{{&squareWide<SquareExpand16>}}, {{&squareWide<SquareInpand16>}}};

} // namespace om::kernels::avx2
