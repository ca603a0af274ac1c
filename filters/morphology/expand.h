#pragma once
// om_expand: grey-level dilation over a 3x3 neighbourhood. Each sample becomes the
// largest value of its neighbourhood, but at most the threshold above its own value.

#include "filters/morphology/morphology.h"

namespace om {

// The plain kernels, one per neighbourhood.
void expandSquare(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                  std::int32_t threshold, std::int32_t width, std::int32_t height);
void expandHorizontal(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      std::int32_t threshold, std::int32_t width, std::int32_t height);
void expandVertical(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                    std::int32_t threshold, std::int32_t width, std::int32_t height);
void expandBoth(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                std::int32_t threshold, std::int32_t width, std::int32_t height);

class Expand : public Morphology {
public:
    static constexpr const char* scriptName = "om_expand";
    static constexpr FrameLayout layout = layouts::newFrameOneClip;
    static constexpr const char* unknownModeMessage = "om_expand : error, unknown mode";
    static Signature signature();

    explicit Expand(const Parameters& parameters);
};

} // namespace om
