#include "kernels/edge/edge_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

const EdgeImplementation edge{&sobelKernel<U8x32>, &robertsKernel<U8x32>, &laplaceKernel<U8x32>, &customKernel<U8x32>,
                              &customPlainKernel<U8x32>};

} // namespace om::kernels::avx2
