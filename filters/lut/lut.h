#pragma once
// om_lut: every processed sample goes through its plane's table, computed from an
// expression in x, in place: 256 bytes at 8 bits, 65536 16-bit entries deeper.

#include <cstdint>

#include "filters/lut/plane_expressions.h"
#include "filters/lut/shared_table.h"
#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"
#include "kernels/lut/lut.h"

namespace om {

class Lut : public PlaneFilter<Lut>, public PlaneExpressionTexts {
public:
    static constexpr const char* scriptName = "om_lut";
    static constexpr FrameLayout layout = layouts::inPlaceOneClip;
    using PlaneExpressionTexts::declaredParameters;
    static Signature signature() { return declaredSignature<Lut>(); }

    explicit Lut(const Parameters& parameters);

    // The table of plane 0 (Y), 1 (U) or 2 (V); empty for a plane that is not
    // processed (its expression is checked, but never evaluated).
    const SharedTable& table(int plane) const { return tables[plane]; }

private:
    friend PlaneFilter<Lut>;
    void processPlane(int plane, const Plane& dst, const SourcePlane&, const SourcePlane&,
                      const SourcePlane&, std::int32_t width, std::int32_t height);

    SharedTable tables[3];
    PlaneKernels<LutKernel> kernels_{};
};

} // namespace om
