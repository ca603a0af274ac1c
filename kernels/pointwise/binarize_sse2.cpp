/*
 * Instantiates the shared 16-bit binarize over U8x16, for both comparisons.
 */
#include "kernels/pointwise/binarize_rows.h"
#include "kernels/vector/sse2.h"

namespace om::kernels::sse2 {

constinit const BinarizeImplementation binarize16 = makeBinarize16<U8x16>();

} // namespace om::kernels::sse2
