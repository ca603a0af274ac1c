#pragma once
// om_lutxy: every processed sample d of the first clip, with the co-located sample s
// of the second, becomes the value of an expression in x (d) and y (s), in place.
//
// At 8 bits and up to 10 bits the values come from a table of every pair, built once
// per plane expression and shared: 65,536 bytes at 8 bits, entry d * 256 + s; 2^20
// 16-bit entries (2 MiB) at 9 and 10 bits, entry d * 1024 + s. Deeper, a table of
// every pair would hold 2^24 entries or more, so the expression is compiled once into
// a program that evaluates rows of samples, giving the values such a table would hold.

#include <cstdint>
#include <memory>

#include "expression/program.h"
#include "expression/sample_scale.h"
#include "filters/lut/plane_expressions.h"
#include "filters/lut/shared_table.h"
#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"
#include "kernels/lut/lut.h"

namespace om {

class Lutxy : public PlaneFilter<Lutxy>, public PlaneExpressionTexts {
public:
    static constexpr const char* scriptName = "om_lutxy";
    static constexpr FrameLayout layout = layouts::inPlaceTwoClips;
    static constexpr std::size_t tableSize = 65536;
    static constexpr std::size_t deepTableSize = std::size_t{1} << 20;
    // The deepest samples served by a table; deeper ones by the compiled program.
    static constexpr std::int32_t tableBitsLimit = 10;
    using PlaneExpressionTexts::declaredParameters;
    static Signature signature() { return declaredSignature<Lutxy>(); }

    explicit Lutxy(const Parameters& parameters);

    // The table of plane 0 (Y), 1 (U) or 2 (V), indexed by x * 256 + y at 8 bits and
    // by x * 1024 + y (16-bit entries) at 9 and 10 bits; empty for a plane that is not
    // processed, above 10 bits, or when construction failed.
    const SharedTable& table(int plane) const { return tables[plane]; }
    // The plane's program above 10 bits, else null.
    const Program* program(int plane) const { return programs_[plane].get(); }

private:
    friend PlaneFilter<Lutxy>;
    void processPlane(int plane, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                      const SourcePlane&, std::int32_t width, std::int32_t height);

    SampleScale scale_;
    bool programAvx2_; // the programs' AVX2 loops, where the processor and the flags allow them
    SharedTable tables[3];
    std::shared_ptr<const Program> programs_[3];
    PlaneKernels<LutxyKernel> kernels_{};
};

} // namespace om
