#pragma once
// A frame as a PNG picture: RGB converted from limited-range BT.601 YCbCr, planar RGB
// as it is, greyscale as grey, or one plane alone as a grey picture; 8-bit frames make
// 8-bit pictures, deeper ones 16-bit pictures.

#include <cstdint>
#include <string>
#include <vector>

#include "host/video_frame.h"

namespace om::server {

// What writePng writes, rows one after the other: `channels` samples a pixel (3: R, G,
// B; 1: grey) of `bits` bits (16-bit ones big-endian, as in the file).
//
// YUV: each chroma sample serves the luma samples it covers; at 8 bits, with C = Y - 16,
// D = U - 128, E = V - 128,
//   R = (298 C + 409 E + 128) >> 8
//   G = (298 C - 100 D - 208 E + 128) >> 8
//   B = (298 C + 516 D + 128) >> 8
// each clamped to 0..255. At b bits (10 to 16), the limited range at that depth is the
// 8-bit one times s = 2^(b-8): with C = Y - 16 s, D = U - 128 s, E = V - 128 s,
//   R = (257 (76309 C + 104597 E) + 2^(b+7)) >> (b + 8)
//   G = (257 (76309 C - 25675 D - 53279 E) + 2^(b+7)) >> (b + 8)
//   B = (257 (76309 C + 132201 D) + 2^(b+7)) >> (b + 8)
// each clamped to 0..65535: the same factors to 16 bits of precision, on the 16-bit scale.
// Planar RGB, greyscale and a plane alone: the samples, at 10 to 14 bits scaled to 16
// (round(v * 65535 / (2^b - 1)); the picture's sBIT says the depth).
struct FramePicture {
    int width = 0, height = 0, channels = 0, bits = 0;
    std::vector<std::uint8_t> samples;
};
FramePicture pictureOf(const VideoFrame& frame, int plane);
// Its samples for the whole frame (plane -1).
std::vector<std::uint8_t> frameToRgb(const VideoFrame& frame);

// plane: -1 for the whole frame, 0, 1 or 2 for plane Y, U or V (G, B, R) alone. fd stays
// owned by the caller.
// Throws std::runtime_error naming `name` when the picture cannot be written.
void writePng(int fd, const std::string& name, const VideoFrame& frame, int plane);

// The same picture as writePng writes, in memory.
std::vector<std::uint8_t> encodePng(const VideoFrame& frame, int plane);

// A picture already in interleaved RGB rows (width * 3 bytes each, no padding).
void writeRgbPng(int fd, const std::string& name, int width, int height, const std::uint8_t* rgb);

} // namespace om::server
