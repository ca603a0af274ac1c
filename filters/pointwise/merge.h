#pragma once
// om_merge: blends two clips under a mask, in place in the first clip's frame.

#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"

namespace om {

using MergeKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                             std::int32_t srcPitch, const std::uint8_t* mask, std::int32_t maskPitch,
                             std::int32_t width, std::int32_t height);

// dst := (dst * m + src * (256 - m) + 128) >> 8 with m the mask sample.
void mergePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                const std::uint8_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height);

class Merge : public PlaneFilter<Merge> {
public:
    static constexpr const char* scriptName = "om_merge";
    static constexpr FrameLayout layout = layouts::inPlaceThreeClips;
    static Signature signature();

    explicit Merge(const Parameters& parameters);

private:
    friend PlaneFilter<Merge>;
    void processPlane(int plane, Kernel k, const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                      const SourcePlane&, std::int32_t width, std::int32_t height);
};

} // namespace om
