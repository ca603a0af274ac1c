#include "kernels/temporal/motion_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

namespace {

std::uint8_t motionKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* prev, std::int32_t prevPitch,
                          std::int32_t t1, std::int32_t t2, std::int32_t thT, std::int32_t decision,
                          std::int32_t scValue, std::int32_t width, std::int32_t height)
{
    return motionRows<U8x32>(dst, dstPitch, prev, prevPitch, t1, t2, thT, decision, scValue, width, height,
                          fillCopy.fill);
}

} // namespace

const MotionImplementation motion{&motionKernel};

} // namespace om::kernels::avx2
