/*
 * Instantiates both merge kernels, by eight and by four, over U8x16.
 */
#include "kernels/pointwise/merge_rows.h"
#include "kernels/vector/sse2.h"

namespace om::kernels::sse2 {

constinit const MergeImplementation merge = makeMerge<U8x16>();

} // namespace om::kernels::sse2
