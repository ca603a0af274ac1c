// The row operations for the baseline processor.
#include "kernels/edge/convolution_rows.h"

namespace om::kernels::convolution::plain {
constinit const RowOperations rows = rowOperations;
}
