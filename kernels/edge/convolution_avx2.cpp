// The row operations built for AVX2 (this file is compiled with -mavx2).
#include "kernels/edge/convolution_rows_impl.h"

namespace om::kernels::convolution::avx2 {
const RowOperations rows = rowOperations;
}
