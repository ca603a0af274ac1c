#pragma once
// om_merge: blends two clips under a mask, in place in the first clip's frame.

#include "framework/declared_parameters.h"
#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"
#include "kernels/pointwise/merge.h"

namespace om {

class Merge : public PlaneFilter<Merge> {
public:
    static constexpr const char* scriptName = "om_merge";
    static constexpr FrameLayout layout = layouts::inPlaceThreeClips;
    static auto declaredParameters() { return std::tuple{}; }
    // "U" and "V" default to 2: in place, the first clip's chroma stays.
    static constexpr PlaneMode planeModeDefaults[3] = {
        {PlaneModeCode::Process, 255}, {PlaneModeCode::CopyFirst, 255}, {PlaneModeCode::CopyFirst, 255}};
    static Signature signature() { return declaredSignature<Merge>(); }

    explicit Merge(const Parameters& parameters);

private:
    friend PlaneFilter<Merge>;
    void processPlane(int plane, const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                      const SourcePlane&, std::int32_t width, std::int32_t height);

    PlaneKernels<MergeKernel> kernels_{};
};

} // namespace om
