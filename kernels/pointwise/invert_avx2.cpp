/*
 * Instantiates the shared 16-bit invert over U8x32 as a compile-time table.
 */
#include "kernels/pointwise/invert_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

constinit const InvertImplementation invert16 = makeInvert16<U8x32>();

} // namespace om::kernels::avx2
