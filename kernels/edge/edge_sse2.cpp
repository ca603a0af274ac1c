/*
 * Binds the shared edge kernels to 16-byte vectors, with four entries limited to widths divisible
 * by 8.
 */
#include "kernels/edge/edge_rows.h"
#include "kernels/vector/sse2.h"

namespace om::kernels::sse2 {

constinit const EdgeImplementation edge{
    {{}, {}, {}, {&customPlainKernel<U8x16>}},
    {{&sobelKernel<U8x16>, 8}, {&robertsKernel<U8x16>, 8}, {&laplaceKernel<U8x16>, 8}, {&customKernel<U8x16>, 8}}};

} // namespace om::kernels::sse2
