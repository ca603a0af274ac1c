#pragma once
// The kernels of om_lut and om_lutxy: each sample through a table, in place.

#include <cstdint>

#include "kernels/instruction_sets.h"

namespace om {

using LutKernel = void (*)(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
                           const std::uint8_t* table);

// Each of the first width samples of each row becomes table[sample].
void lutKernel(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
               const std::uint8_t* table);

// Each sample d of the first width samples of each row, with the co-located sample s
// of src1, becomes table[d * 256 + s].
using LutxyKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src1,
                             std::int32_t src1Pitch, std::int32_t width, std::int32_t height,
                             const std::uint8_t* table);

void lutxyKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src1, std::int32_t src1Pitch,
                 std::int32_t width, std::int32_t height, const std::uint8_t* table);

// 16-bit samples: `table` holds 65536 16-bit entries, and each sample x becomes
// entry x (a sample above the depth's maximum reads its own entry, as any other).
void lut16Kernel(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
                 const std::uint8_t* table);

// 16-bit samples of up to 10 significant bits: `table` holds 2^20 16-bit entries, and
// each sample d with the co-located sample s of src1 becomes entry d * 1024 + s, each
// of d and s first limited to 1023 (so no sample reads outside the table).
void lutxy16Kernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src1, std::int32_t src1Pitch,
                   std::int32_t width, std::int32_t height, const std::uint8_t* table);

namespace kernels {

// The vector implementations give the plain kernels' bytes for every rectangle and table.
struct LutImplementation {
    Entry<LutKernel> lut;
    Entry<LutxyKernel> lutxy;
};

namespace plain {
extern const LutImplementation lut;
// Its lutxy is the table of pairs of samples up to 10 bits: one of every pair of
// 16-bit samples would hold 2^32 entries.
extern const LutImplementation lut16;
}
namespace sse2 {
extern const LutImplementation lut;
}
namespace avx2 {
extern const LutImplementation lut;
}

inline constexpr Table<LutImplementation> lutTable{
    {{&plain::lut, OMBREL_ON_X86(&sse2::lut), OMBREL_ON_X86(&avx2::lut)}, {&plain::lut16}}};

} // namespace kernels
} // namespace om
