/*
 * Instantiates the shared 16-bit invert over U8x16 as a compile-time table.
 */
#include "kernels/pointwise/invert_rows.h"
#include "kernels/vector/sse2.h"

namespace om::kernels::sse2 {

constinit const InvertImplementation invert16 = makeInvert16<U8x16>();

} // namespace om::kernels::sse2
