/*
 * Declares an in-place filter on one clip that adds no script parameters of its own. The
 * constructor chooses the kernels, and processPlane later looks them up by plane number.
 */
#pragma once
// om_invert: every processed sample becomes its complement, in place.

#include "framework/declared_parameters.h"
#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"
#include "kernels/pointwise/invert.h"

namespace om {

class Invert : public PlaneFilter<Invert> {
public:
    static constexpr const char* scriptName = "om_invert";
    static constexpr FrameLayout layout = layouts::inPlaceOneClip;
    static auto declaredParameters() { return std::tuple{}; }
    static Signature signature() { return declaredSignature<Invert>(); }

    explicit Invert(const Parameters& parameters);

private:
    // Lets the base class reach processPlane, which is private here.
    friend PlaneFilter<Invert>;
    void processPlane(int plane, const Plane& dst, const SourcePlane&, const SourcePlane&, const SourcePlane&,
                      std::int32_t width, std::int32_t height);

    PlaneKernels<InvertKernel> kernels_{};
};

} // namespace om
