/*
 * Builds the SSE2 implementation at compile time from shared row templates over U8x16.
 */
#include "kernels/edge/convolution16_rows.h"

namespace om::kernels::sse2 {
constinit const Convolution16Implementation convolution16 = convolution16::rowsImplementation<U8x16>;
}
