#pragma once
// A clip's format in the words error messages use: "8-bit 4:2:0", "10-bit 4:2:2",
// "16-bit greyscale", "12-bit planar RGB", "32-bit float 4:4:4", "packed YUY2", ...

#include <string>

#include "host/video_info.h"

namespace om {

// "4:2:0", "4:2:2", "4:4:4", "4:1:1", or "" for subsampling no format here has.
const char* subsamplingName(int log2W, int log2H);

// The format alone, without the size.
std::string formatName(const VideoInfo& vi);

// "64x48 10-bit 4:2:2".
std::string sizeAndFormat(const VideoInfo& vi);

} // namespace om
