#pragma once
// om_deflate: each sample falls to the average of its darker neighbours (rounded
// down), by at most the threshold; a sample with no darker neighbour keeps its value.

#include "filters/morphology/morphology.h"

namespace om {

void deflatePlain(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height);

class Deflate : public Morphology {
public:
    static constexpr const char* scriptName = "om_deflate";
    static constexpr FrameLayout layout = layouts::newFrameOneClip;
    static Signature signature();

    explicit Deflate(const Parameters& parameters);
};

} // namespace om
