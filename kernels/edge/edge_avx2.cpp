/*
 * Instantiates the edge kernels over 32-byte vectors; under the plain rule only custom gets an
 * entry.
 */
#include "kernels/edge/edge_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

constinit const EdgeImplementation edge{
    {{}, {}, {}, {&customPlainKernel<U8x32>}},
    {{&sobelKernel<U8x32>, 8}, {&robertsKernel<U8x32>, 8}, {&laplaceKernel<U8x32>, 8}, {&customKernel<U8x32>, 8}}};

} // namespace om::kernels::avx2
