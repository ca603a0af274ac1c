#pragma once
// om_hysteresis: keeps, at 255, every 8-connected area of the permissive mask (second
// clip) that holds a seed of the strict mask (first clip); everything else becomes 0.

#include <cstdint>
#include <vector>

#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"

namespace om {

using HysteresisKernel = void (*)(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* strict,
                                  std::int32_t strictPitch, const std::uint8_t* permissive,
                                  std::int32_t permissivePitch, std::uint8_t* visited, std::int32_t width,
                                  std::int32_t height);

// Writes exactly the width x height rectangle of dst and the first width x height
// bytes of `visited` (its working map, rows of `width` bytes), and reads the same
// rectangle of both masks.
void hysteresisKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* strict, std::int32_t strictPitch,
                      const std::uint8_t* permissive, std::int32_t permissivePitch, std::uint8_t* visited,
                      std::int32_t width, std::int32_t height);

class Hysteresis : public PlaneFilter<Hysteresis> {
public:
    static constexpr const char* scriptName = "om_hysteresis";
    static constexpr FrameLayout layout = layouts::newFrameTwoClips;
    static Signature signature();

    explicit Hysteresis(const Parameters& parameters);

private:
    friend PlaneFilter<Hysteresis>;
    void processPlane(int plane, Kernel k, const Plane& dst, const SourcePlane& strict, const SourcePlane& permissive,
                      const SourcePlane&, std::int32_t width, std::int32_t height);
};

} // namespace om
