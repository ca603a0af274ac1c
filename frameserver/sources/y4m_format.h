#pragma once
// The YUV4MPEG2 stream header: reading and writing it.

#include <cstdint>
#include <string>

#include "frameserver/graph/clip_properties.h"

namespace om::server {

struct Y4MHeader {
    int width = 0;
    int height = 0;
    unsigned fpsNumerator = 25;
    unsigned fpsDenominator = 1;
    std::string colourSpace; // the C field without its letter; empty when absent
    // Interlacing (I), pixel aspect (A), chroma siting (from C), range (XCOLORRANGE)
    // and the other X fields.
    ClipProperties properties;

    // Bytes of one frame's samples (Y, then U and V at half size).
    std::int64_t frameBytes() const { return std::int64_t{width} * height * 3 / 2; }
};

inline constexpr std::size_t y4mMaxHeaderLine = 4096;
inline constexpr const char* y4mConvertHint =
    "convert it with ffmpeg -i INPUT -pix_fmt yuv420p -f yuv4mpegpipe - | ombrel render SCRIPT ...";

// Parses the header line (without its '\n'). Throws std::runtime_error with a
// message that starts with `name`: not a YUV4MPEG2 stream, a size that is missing,
// odd or too large, a bad frame rate, or a format other than 8-bit 4:2:0.
Y4MHeader parseY4MHeader(const std::string& line, const std::string& name);

// Checks a FRAME line (without its '\n'); throws naming the frame when it is not one.
void checkY4MFrameLine(const std::string& line, const std::string& name, int frame);

// The header ombrel writes: the size, the rate and the properties (an unknown aspect
// and range are left out; unspecified siting is written as centred).
std::string formatY4MHeader(int width, int height, unsigned fpsNumerator, unsigned fpsDenominator,
                            const ClipProperties& properties = {});

} // namespace om::server
