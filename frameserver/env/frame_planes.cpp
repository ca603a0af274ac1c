#include "frameserver/env/frame_planes.h"

#include <cstdint>
#include <cstring>

#include "frameserver/env/frame_pool.h"

namespace om::server {

namespace {

constexpr int planarA = 1 << 4, planarR = 1 << 5, planarG = 1 << 6, planarB = 1 << 7;

// 0, 1, 2 for the first, second and third plane; -1 for an id of none.
int indexOf(int planeId)
{
    switch (planeId & ~PLANAR_ALIGNED) {
    case 0:
    case PLANAR_Y:
    case planarG: return 0;
    case PLANAR_U:
    case planarB: return 1;
    case PLANAR_V:
    case planarR: return 2;
    default: return -1; // alpha, or nothing known
    }
}

} // namespace

PlaneGeometry planeGeometry(const VideoFrame& frame, int planeId)
{
    const int k = indexOf(planeId);
    if (k < 0 || (planeId & planarA)) return {};
    PlaneGeometry g = FramePool::planeOf(frame, k);
    if (planeId & PLANAR_ALIGNED) {
        // Rounded up to the old hosts' row alignment where the pitch leaves room.
        const int aligned = (g.rowBytes + FRAME_ALIGN - 1) & ~(FRAME_ALIGN - 1);
        if (aligned <= g.pitch) g.rowBytes = aligned;
    }
    return g;
}

int planeCountOf(const VideoFrame& frame)
{
    return FramePool::planeOf(frame, 1).rowBytes > 0 ? 3 : 1;
}

Plane readablePlane(const VideoFrame& frame, int k)
{
    const PlaneGeometry g = FramePool::planeOf(frame, k);
    // The buffer is the host's own; reading through a non-const pointer changes nothing.
    BYTE* data = const_cast<BYTE*>(frame.GetFrameBuffer()->GetReadPtr()) + g.offset;
    return {data, g.pitch, g.rowBytes, g.height};
}

Plane writablePlane(const PVideoFrame& frame, int k)
{
    Plane p = readablePlane(*frame, k);
    if (k == 0) p.data = frame->GetWritePtr(PLANAR_Y); // counts the write, as the 2.5 view does
    return p;
}

void fillRows(const Plane& plane, int samples, int rows, int value, int bytes)
{
    for (int r = 0; r < rows; ++r) {
        BYTE* row = plane.data + static_cast<std::ptrdiff_t>(r) * plane.pitch;
        if (bytes == 1) {
            std::memset(row, value, static_cast<std::size_t>(samples));
            continue;
        }
        const auto v = static_cast<std::uint16_t>(value);
        for (int x = 0; x < samples; ++x) std::memcpy(row + 2 * x, &v, 2);
    }
}

} // namespace om::server
