/*
 * Instantiates the shared fill and copy rows over 32-byte vectors.
 */
#include "kernels/fill_copy/fill_copy_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

constinit const FillCopyImplementation fillCopy = makeFillCopy<U8x32>();

} // namespace om::kernels::avx2
