#pragma once
// Views of planes handed to kernels.

#include <cstdint>

namespace om {

struct Plane {
    std::uint8_t* pointer = nullptr;
    std::int32_t pitch = 0;
};

struct SourcePlane {
    const std::uint8_t* pointer = nullptr;
    std::int32_t pitch = 0;
};

// Y, U, V of one frame; an absent frame has null pointers and zero pitches.
struct FramePlanes {
    Plane planes[3];
};

struct SourceFramePlanes {
    SourcePlane planes[3];
};

struct Region {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Region&) const = default;
};

} // namespace om
