#include "kernels/morphology/square_rows.h"

namespace om::kernels::sse2 {

constinit const ExtremumImplementation extremum{{{&squareNarrow<SquareExpand>}}, {{&squareNarrow<SquareInpand>}}};
constinit const ExtremumImplementation extremum16{{{&squareNarrow<SquareExpand16>}}, {{&squareNarrow<SquareInpand16>}}};

} // namespace om::kernels::sse2
