#pragma once
// om_binarize: every processed sample becomes 0 or 255 against a threshold, in place.

#include "framework/declared_parameters.h"
#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"
#include "kernels/pointwise/binarize.h"

namespace om {

class Binarize : public PlaneFilter<Binarize> {
public:
    static constexpr const char* scriptName = "om_binarize";
    static constexpr FrameLayout layout = layouts::inPlaceOneClip;
    static auto declaredParameters()
    {
        return std::tuple{levelParameter("threshold", 128, &Binarize::threshold),
                          booleanParameter("upper", false, &Binarize::upper)};
    }
    static Signature signature() { return declaredSignature<Binarize>(); }

    explicit Binarize(const Parameters& parameters);

private:
    friend PlaneFilter<Binarize>;
    void processPlane(int plane, const Plane& dst, const SourcePlane&, const SourcePlane&, const SourcePlane&,
                      std::int32_t width, std::int32_t height);

    PlaneKernels<BinarizeKernel> kernels_{};

    std::int32_t threshold = 128;
    bool upper = false; // true keeps the dark side: samples at or below the threshold become 255
};

} // namespace om
