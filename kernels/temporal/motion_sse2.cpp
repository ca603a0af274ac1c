#include "kernels/temporal/motion_rows.h"
#include "kernels/vector/sse2.h"

namespace om::kernels::sse2 {

const MotionImplementation motion{&motionRows<U8x16>};

} // namespace om::kernels::sse2
