/*
 * Translates between frame planes, whose rows may be padded to a pitch, and tightly packed
 * samples. The two parts functions only list plane memory, so the frame must outlive the list; the
 * two copy functions move bytes into the frame.
 */
#include "frameserver/sources/packed_planes.h"

#include <cstring>

#include "frameserver/env/frame_planes.h"

namespace om::server {

namespace {

void addPlane(const Plane& p, std::vector<iovec>& parts)
{
    // At 1920 bytes by 1080 rows, a pitch of 1920 gives one entry, a pitch of 2048 gives 1080.
    if (p.pitch == p.rowBytes) {
        parts.push_back({p.data, static_cast<std::size_t>(p.rowBytes) * static_cast<std::size_t>(p.height)});
        return;
    }
    for (int r = 0; r < p.height; ++r)
        parts.push_back({p.data + static_cast<std::ptrdiff_t>(r) * p.pitch, static_cast<std::size_t>(p.rowBytes)});
}

} // namespace

void writablePlaneParts(const PVideoFrame& f, std::vector<iovec>& parts)
{
    for (int k = 0; k < planeCountOf(*f); ++k) addPlane(writablePlane(f, k), parts);
}

// Appends without clearing, so entries already in the list, such as a frame header, stay in front.
void readablePlaneParts(const VideoFrame& f, std::vector<iovec>& parts)
{
    for (int k = 0; k < planeCountOf(f); ++k) addPlane(readablePlane(f, k), parts);
}

void copyPlanes(const PVideoFrame& f, const std::uint8_t* const planes[3], const int pitches[3])
{
    for (int k = 0; k < planeCountOf(*f); ++k) {
        const Plane p = writablePlane(f, k);
        // Both sides must be unpadded, or a single copy would shift the rows after the first.
        if (p.pitch == p.rowBytes && pitches[k] == p.rowBytes) {
            std::memcpy(p.data, planes[k], static_cast<std::size_t>(p.rowBytes) * static_cast<std::size_t>(p.height));
            continue;
        }
        for (int r = 0; r < p.height; ++r)
            std::memcpy(p.data + static_cast<std::ptrdiff_t>(r) * p.pitch,
                        planes[k] + static_cast<std::ptrdiff_t>(r) * pitches[k], static_cast<std::size_t>(p.rowBytes));
    }
}

void copyPackedPlanes(const PVideoFrame& f, const std::uint8_t* samples)
{
    const std::uint8_t* planes[3] = {samples, nullptr, nullptr};
    int pitches[3] = {0, 0, 0};
    for (int k = 0; k < planeCountOf(*f); ++k) {
        const Plane p = readablePlane(*f, k);
        pitches[k] = p.rowBytes;
        // For 8-bit 4:2:0 at 1920x1080, U starts at 2073600 and V at 2592000.
        if (k + 1 < 3) planes[k + 1] = planes[k] + static_cast<std::size_t>(p.rowBytes) * static_cast<std::size_t>(p.height);
    }
    copyPlanes(f, planes, pitches);
}

} // namespace om::server
