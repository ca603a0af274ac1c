#pragma once
// om_inpand: grey-level erosion over a 3x3 neighbourhood. Each sample becomes the
// smallest value of its neighbourhood, but at most the threshold below its own value.

#include "filters/morphology/morphology.h"

namespace om {

// The plain kernels, one per neighbourhood.
void inpandSquare(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height);
void inpandHorizontal(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t threshold, std::int32_t width, std::int32_t height);
void inpandVertical(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    std::int32_t threshold, std::int32_t width, std::int32_t height);
void inpandBoth(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                std::int32_t threshold, std::int32_t width, std::int32_t height);

class Inpand : public Morphology {
public:
    static constexpr const char* scriptName = "om_inpand";
    static constexpr FrameLayout layout = layouts::newFrameOneClip;
    static constexpr const char* unknownModeMessage = "om_inpand : error, unknown mode";
    static Signature signature();

    explicit Inpand(const Parameters& parameters);
};

} // namespace om
