/*
 * Instantiates the shared logic row loops over U8x32; constinit has both tables ready before any
 * dynamic initialisation runs.
 */
#include "kernels/pointwise/logic_rows.h"
#include "kernels/vector/avx2.h"

namespace om::kernels::avx2 {

constinit const LogicImplementation logic = makeLogic<U8x32, And, Or, Xor, AndNot, Min, Max>();
constinit const LogicImplementation logic16 = makeLogic16<U8x32, And, Or, Xor, AndNot, MinU16, MaxU16>();

} // namespace om::kernels::avx2
