#pragma once
// The pixel formats ombrel's frames hold, their planes' sizes and their names.
//
// Held: planar YUV 4:2:0, 4:2:2, 4:4:4 and greyscale at 8, 10, 12, 14 and 16 bits,
// 4:1:1 at 8 bits (the only depth a host defines it at) and planar RGB at the same
// depths (planes G, B, R, reached as the first, second and third plane). Samples
// deeper than 8 bits take two bytes, little-endian, the low bits used.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/video_info.h"

namespace om::server {

inline constexpr const char* heldFormats =
    "planar YUV 4:2:0, 4:2:2 or 4:4:4 and greyscale at 8, 10, 12, 14 or 16 bits, 4:1:1 at 8 bits, "
    "or planar RGB at 8 to 16 bits";

// Empty when frames of this pixel type can be held; otherwise what it is and what is.
std::string formatRefusal(const VideoInfo& vi);
inline bool isHeldFormat(const VideoInfo& vi) { return formatRefusal(vi).empty(); }

int planeCountOf(const VideoInfo& vi);  // 1 for greyscale, else 3
int sampleBytesOf(const VideoInfo& vi); // 1 or 2
// Plane k's size in samples (k = 0, 1, 2).
int planeWidthOf(const VideoInfo& vi, int k);
int planeHeightOf(const VideoInfo& vi, int k);
// The bytes of one frame with its planes one after the other, no padding.
std::int64_t packedFrameBytes(const VideoInfo& vi);

// Empty when the size suits the format's subsampling and the host's limits.
std::string sizeRefusal(const VideoInfo& vi);

// "16-bit 4:4:4 (YUV444P16)", "8-bit greyscale (Y8)", "10-bit planar RGB (RGBP10)";
// formats not held are named too ("32-bit float 4:2:0 (YUV420PS)", "packed YUY2").
std::string formatName(const VideoInfo& vi);
// The host's script name of a pixel type ("YV12", "YUV444P16", "Y8", "RGBP10"); empty
// for a type without one.
std::string pixelTypeName(int pixelType);
// The pixel type of a script name, any case, with the alternative names ("YUV420",
// "YUV444P8", "RGBP8"); CS_UNKNOWN for none.
int pixelTypeFromName(std::string_view name);

// The held format of vi's kind (its subsampling, greyscale or RGB) at another depth;
// CS_UNKNOWN where there is none (4:1:1 beyond 8 bits).
int withBits(const VideoInfo& vi, int bits);

} // namespace om::server
