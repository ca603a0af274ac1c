#include "kernels/morphology/square_impl.h"

namespace om::kernels::sse2 {

const SquareImplementation square{&squareNarrow<SquareExpand>, &squareNarrow<SquareInpand>};

} // namespace om::kernels::sse2
