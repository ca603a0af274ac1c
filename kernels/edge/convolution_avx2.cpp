// The row operations built for AVX2 (this file is compiled with -mavx2), with the
// exact floating-point rows of convolution_float_avx2.cpp.
#include "kernels/edge/convolution_rows.h"

namespace om::kernels::convolution::avx2 {

void horizontalFloatExact(float* f, const std::uint8_t* padded, const float* h, std::int32_t count,
                          std::int32_t width);
void verticalFloatExact(std::uint8_t* dst, const float* const* rows, const float* v, std::int32_t count,
                        std::int32_t width, const ExactFloatPlan& plan);

constinit const RowOperations rows{rowOperations.horizontal16,    rowOperations.vertical16,   rowOperations.horizontal32,
                         rowOperations.vertical32,      rowOperations.horizontalFloat,
                         rowOperations.verticalFloat,   &horizontalFloatExact,      &verticalFloatExact};
}
