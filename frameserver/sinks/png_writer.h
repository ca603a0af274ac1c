#pragma once
// A frame as a PNG picture: RGB converted from limited-range BT.601 YCbCr, or one
// plane as a grey picture.

#include <cstdint>
#include <string>
#include <vector>

#include "host/video_frame.h"

namespace om::server {

// Interleaved RGB rows of a 4:2:0 frame. Each chroma sample serves the 2x2 luma
// samples it covers; with C = Y - 16, D = U - 128, E = V - 128:
//   R = (298 C + 409 E + 128) >> 8
//   G = (298 C - 100 D - 208 E + 128) >> 8
//   B = (298 C + 516 D + 128) >> 8
// each clamped to 0..255.
std::vector<std::uint8_t> frameToRgb(const VideoFrame& frame);

// plane: -1 for RGB, 0, 1 or 2 for grey Y, U or V. fd stays owned by the caller.
// Throws std::runtime_error naming `name` when the picture cannot be written.
void writePng(int fd, const std::string& name, const VideoFrame& frame, int plane);

// The same picture as writePng writes, in memory.
std::vector<std::uint8_t> encodePng(const VideoFrame& frame, int plane);

// A picture already in interleaved RGB rows (width * 3 bytes each, no padding).
void writeRgbPng(int fd, const std::string& name, int width, int height, const std::uint8_t* rgb);

} // namespace om::server
