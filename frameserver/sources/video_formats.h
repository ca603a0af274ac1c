#pragma once
// Which of the decoder's pixel formats VideoSource hands on as they are, and what it
// converts the others to.
//
// Passed through, in the host's pixel type of the same layout: planar YUV 4:2:0, 4:2:2
// and 4:4:4 at 8, 10, 12, 14 and 16 bits, 4:1:1 at 8 bits, greyscale at those depths and
// planar RGB (planes G, B, R) at those depths, full-range twins (yuvj420p ...) included.
// A variant of one of these (big-endian samples, chroma interleaved as in nv12 and p010,
// an alpha plane, a depth between two of ours such as 9 bits, packed 4:2:2) becomes the
// nearest of them: the same family and subsampling, the next depth up. Anything else
// (packed RGB, palettes, float, more than 16 bits, subsamplings no host has) becomes
// 8-bit 4:2:0, as every format did before deeper clips.

#include <string>

namespace om::server {

struct DeliveredFormat {
    int avFormat = -1;  // AVPixelFormat of the pictures handed on
    int pixelType = 0;  // the host's pixel type of that layout
    bool convert = false; // the decoder's format differs in layout
};

// allFormats false: every format but 8-bit 4:2:0 becomes 8-bit 4:2:0 (clips for filters
// that take nothing else).
DeliveredFormat deliveredFormat(int avFormat, bool allFormats);

// The host's pixel type in words: "10-bit 4:2:2", "8-bit greyscale", "16-bit planar RGB".
std::string pixelTypeInWords(int pixelType);

} // namespace om::server
