#include "kernels/morphology/square_impl.h"
#include "kernels/morphology/square_simd.h"

namespace om::kernels::sse2 {

const SquareImplementation square{&squareNarrow<Largest>, &squareNarrow<Smallest>};

} // namespace om::kernels::sse2
