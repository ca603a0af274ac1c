/*
 * Instantiates both merge kernels, by eight and by four, over U8x32.
 */
#include "kernels/pointwise/merge_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

constinit const MergeImplementation merge = makeMerge<U8x32>();

} // namespace om::kernels::avx2
