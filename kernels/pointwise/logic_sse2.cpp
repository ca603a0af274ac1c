/*
 * Instantiates the same row loops over U8x16, so these tables keep the operation order of the AVX2
 * ones.
 */
#include "kernels/pointwise/logic_rows.h"
#include "kernels/vector/sse2.h"

namespace om::kernels::sse2 {

constinit const LogicImplementation logic = makeLogic<U8x16, And, Or, Xor, AndNot, Min, Max>();
constinit const LogicImplementation logic16 = makeLogic16<U8x16, And, Or, Xor, AndNot, MinU16, MaxU16>();

} // namespace om::kernels::sse2
