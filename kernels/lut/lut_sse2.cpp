// om_lut and om_lutxy on every x86-64 processor: lookups in general registers.

#include "kernels/lut/lut_groups.h"
#include "kernels/lut/lut.h"

namespace om::kernels::sse2 {

namespace {

void lutGroups(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
               const std::uint8_t* table)
{
    for (std::int32_t y = 0; y < height; ++y, dst += pitch) lookUpRest(dst, 0, width, table);
}

} // namespace

constinit const LutImplementation lut{{&lutGroups}, {&lutxyRows}};

} // namespace om::kernels::sse2
