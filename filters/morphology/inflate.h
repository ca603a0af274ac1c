#pragma once
// om_inflate: each sample rises to the average of its brighter neighbours (rounded
// down), by at most the threshold; a sample with no brighter neighbour keeps its value.

#include "filters/morphology/morphology.h"

namespace om {

void inflatePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height);

class Inflate : public Morphology {
public:
    static constexpr const char* scriptName = "om_inflate";
    static constexpr FrameLayout layout = layouts::newFrameOneClip;
    static Signature signature();

    explicit Inflate(const Parameters& parameters);
};

} // namespace om
