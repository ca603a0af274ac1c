#include "kernels/edge/edge_rows.h"
#include "kernels/vector/sse2.h"

namespace om::kernels::sse2 {

const EdgeImplementation edge{&sobelKernel<U8x16>, &robertsKernel<U8x16>, &laplaceKernel<U8x16>, &customKernel<U8x16>,
                              &customPlainKernel<U8x16>};

} // namespace om::kernels::sse2
