/*
 * Instantiates the byte motion kernel with 16-byte SSE2 vectors.
 */
#include "kernels/temporal/motion_rows.h"
#include "kernels/vector/sse2.h"

namespace om::kernels::sse2 {

// Constant-initialised, so it is ready before dynamic initialisers run.
constinit const MotionImplementation motion{{}, {&motionRows<U8x16>, 8}};

} // namespace om::kernels::sse2
