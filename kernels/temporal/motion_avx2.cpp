/*
 * Offers only the paired threshold rule; the plain-rule entry stays empty.
 */
#include "kernels/temporal/motion_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

constinit const MotionImplementation motion{{}, {&motionRows<U8x32>, 8}};

} // namespace om::kernels::avx2
