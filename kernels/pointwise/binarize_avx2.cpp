/*
 * Instantiates the shared 16-bit binarize over U8x32 as a compile-time table.
 */
#include "kernels/pointwise/binarize_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

constinit const BinarizeImplementation binarize16 = makeBinarize16<U8x32>();

} // namespace om::kernels::avx2
