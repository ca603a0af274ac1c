#pragma once
// What a compiled program is: its steps over blocks of doubles and its numbers. Built
// by Program (program.h); run by the loops of program_rows.h, once for every
// instruction set it is compiled for.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "expression/operators.h"

namespace om {

struct ProgramCode {
    // The values evaluated together: 256 doubles per operand, 2 KiB, so that a
    // program's working blocks stay in the first-level caches.
    static constexpr std::size_t blockSize = 256;

    struct Ref {
        enum Kind : std::uint8_t { Input, Slot, Constant } kind = Constant;
        std::uint32_t index = 0; // x 0, y 1; a slot; a constant's block
    };
    struct Step {
        OperatorCode code;
        TokenOperation operation;
        std::uint32_t destination; // a slot none of the operands uses
        Ref a, b, c;
    };

    std::vector<Step> steps;
    std::vector<double> constants; // block k holds constant k, repeated; block 0 is 0
    std::uint32_t slotCount = 0;
    Ref result;
    bool usesY = false;

    // The doubles a run needs beside the constants: x, y, then the slots.
    std::size_t scratchDoubles() const { return (2 + slotCount) * blockSize; }
};

// Program::evaluate's and mapPlane's loops built for AVX2 (program_avx2.cpp, x86-64
// only). reciprocal: s * 255 * (1 / M) gives s * 255 / M at the depth.
void evaluateAvx2(const ProgramCode& code, const double* xs, const double* ys, double* out, std::size_t n);
void mapPlaneAvx2(const ProgramCode& code, std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                  std::int32_t srcPitch, std::int32_t width, std::int32_t height, std::int32_t maximum, bool scaled,
                  bool reciprocal);

} // namespace om
