#pragma once
// Frames whose planes are stored one after the other without padding (Y, then U, V;
// greyscale Y alone; 16-bit samples little-endian),
// as in YUV4MPEG2 and raw .yuv files, and the frames of the host with their pitches.

#include <sys/uio.h>

#include <cstdint>
#include <vector>

#include "host/video_frame.h"

namespace om::server {

// One entry per run of contiguous rows of the frame's planes, in stream order, for
// reading straight into the frame.
void writablePlaneParts(const PVideoFrame& frame, std::vector<iovec>& parts);
// The same for writing the frame out; the frame is only read.
void readablePlaneParts(const VideoFrame& frame, std::vector<iovec>& parts);

// Fills the frame from packed samples.
void copyPackedPlanes(const PVideoFrame& frame, const std::uint8_t* samples);
// Fills the frame from planes Y, U, V with pitches of their own.
void copyPlanes(const PVideoFrame& frame, const std::uint8_t* const planes[3], const int pitches[3]);

} // namespace om::server
