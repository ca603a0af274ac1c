/*
 * Fills the SSE2 table with squareNarrow instantiated for expand and inpand.
 */
#include "kernels/morphology/square_rows.h"

namespace om::kernels::sse2 {

constinit const ExtremumImplementation extremum{{{&squareNarrow<SquareExpand>}}, {{&squareNarrow<SquareInpand>}}};

} // namespace om::kernels::sse2
