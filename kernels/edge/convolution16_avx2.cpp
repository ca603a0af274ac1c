/*
 * Instantiates the shared 16-bit convolution rows for AVX2's 32-byte registers.
 */
#include "kernels/edge/convolution16_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {
constinit const Convolution16Implementation convolution16 = convolution16::rowsImplementation<U8x32>;
}
