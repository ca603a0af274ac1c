#pragma once
// om_lutxy: every processed sample d of the first clip, with the co-located sample s
// of the second, becomes entry d * 256 + s of its plane's 65,536-entry table,
// computed from an expression in x (d) and y (s), in place.

#include <cstdint>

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
    static constexpr bool eightBitOnly = true; // until its tables take deeper samples
    static constexpr FrameLayout layout = layouts::inPlaceTwoClips;
    static constexpr std::size_t tableSize = 65536;
    using PlaneExpressionTexts::declaredParameters;
    static Signature signature() { return declaredSignature<Lutxy>(); }

    explicit Lutxy(const Parameters& parameters);

    // The table of plane 0 (Y), 1 (U) or 2 (V), indexed by x * 256 + y; empty for a
    // plane that is not processed, or when construction failed.
    const SharedTable& table(int plane) const { return tables[plane]; }

private:
    friend PlaneFilter<Lutxy>;
    void processPlane(int plane, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                      const SourcePlane&, std::int32_t width, std::int32_t height);

    SharedTable tables[3];
    PlaneKernels<LutxyKernel> kernels_{};
};

} // namespace om
