/*
 * Instantiates the shared fill and copy rows over 16-byte vectors.
 */
#include "kernels/fill_copy/fill_copy_rows.h"
#include "kernels/vector/sse2.h"

namespace om::kernels::sse2 {

constinit const FillCopyImplementation fillCopy = makeFillCopy<U8x16>();

} // namespace om::kernels::sse2
