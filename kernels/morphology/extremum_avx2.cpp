/*
 * Expand and inpand for AVX2, at 8 and 16 bits: 32-byte vectors where a row holds at least one,
 * otherwise the narrower kernels.
 */
#include "kernels/morphology/extremum_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

namespace {

// A struct because extremumEntries takes a class template, which a function template cannot stand
// in for.
template <class Op, Neighbourhood shape>
struct Wide {
    static void run(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    std::int32_t threshold, std::int32_t width, std::int32_t height)
    {
        // Empty rectangles fail this test and go to extremumNarrow, which returns at once.
        if (width * Op::bytes >= U8x32::lanes && height > 0) {
            extremumRectangle<U8x32, Op, shape>(dst, dstPitch, src, srcPitch, threshold, width, height);
            U8x32::leave();
        } else {
            extremumNarrow<Op, shape>(dst, dstPitch, src, srcPitch, threshold, width, height);
        }
    }
};

} // namespace

constinit const ExtremumImplementation extremum = extremumEntries<Wide, Expand8, Inpand8>();
constinit const ExtremumImplementation extremum16 = extremumEntries<Wide, Expand16, Inpand16>();

} // namespace om::kernels::avx2
