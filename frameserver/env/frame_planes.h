#pragma once
// The planes of ombrel's frames in every held format. The 2.5 view's own accessors
// (VideoFrame::GetRowSize and GetHeight, inline in plugins) know only 4:2:0 chroma, so
// the host's code and the C interface ask here: sizes follow the frame's pixel type.

#include "host/video_frame.h"

namespace om::server {

struct PlaneGeometry {
    int offset = 0; // from the start of the frame's buffer
    int pitch = 0;
    int rowBytes = 0; // 0 (with height 0) for a plane the frame lacks
    int height = 0;
};

// Any id the frame accessors take: PLANAR_Y, U, V, the planar RGB ids G (the first
// plane), B (the second), R (the third), each also with PLANAR_ALIGNED.
PlaneGeometry planeGeometry(const VideoFrame& frame, int planeId);

int planeCountOf(const VideoFrame& frame); // 1 for greyscale (and single-plane views), else 3

// Plane k (0, 1, 2 in stream order) as a span of rows.
struct Plane {
    BYTE* data;
    int pitch;
    int rowBytes;
    int height;
};
// The samples are only to be read.
Plane readablePlane(const VideoFrame& frame, int k);
// The frame must be writable (a frame just made, or after MakeWritable).
Plane writablePlane(const PVideoFrame& frame, int k);

// Sets the first `samples` samples of the first `rows` rows to value (bytes: 1 or 2).
void fillRows(const Plane& plane, int samples, int rows, int value, int bytes);

} // namespace om::server
