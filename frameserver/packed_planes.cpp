/*
 * Walks a planar frame in the order Y, U, V as if its rows lay back to back without padding. Two
 * functions list that memory as iovec pieces and one fills it from a packed buffer. The pieces
 * point into the frame without keeping it alive, so the caller must hold the frame while using
 * them.
 */
#include "frameserver/packed_planes.h"

#include <cstring>

namespace om::host {

namespace {

constexpr int planeIds[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};

void addPlane(BYTE* p, int rows, int bytes, int pitch, std::vector<iovec>& parts)
{
    // Without padding one piece covers the plane; otherwise each row needs its own, so 480 rows
    // give 480 entries.
    if (pitch == bytes) {
        parts.push_back({p, static_cast<std::size_t>(bytes) * static_cast<std::size_t>(rows)});
        return;
    }
    for (int r = 0; r < rows; ++r)
        parts.push_back({p + static_cast<std::ptrdiff_t>(r) * pitch, static_cast<std::size_t>(bytes)});
}

} // namespace

void writablePlaneParts(const PVideoFrame& f, std::vector<iovec>& parts)
{
    for (int id : planeIds) addPlane(f->GetWritePtr(id), f->GetHeight(id), f->GetRowSize(id), f->GetPitch(id), parts);
}

void readablePlaneParts(const VideoFrame& f, std::vector<iovec>& parts)
{
    // iovec merely has no const member.
    for (int id : planeIds)
        addPlane(const_cast<BYTE*>(f.GetReadPtr(id)), f.GetHeight(id), f.GetRowSize(id), f.GetPitch(id), parts);
}

void copyPackedPlanes(const PVideoFrame& f, const std::uint8_t* samples)
{
    for (int id : planeIds) {
        BYTE* p = f->GetWritePtr(id);
        const int rows = f->GetHeight(id), bytes = f->GetRowSize(id), pitch = f->GetPitch(id);
        if (pitch == bytes) {
            std::memcpy(p, samples, static_cast<std::size_t>(bytes) * static_cast<std::size_t>(rows));
        } else {
            for (int r = 0; r < rows; ++r)
                std::memcpy(p + static_cast<std::ptrdiff_t>(r) * pitch, samples + static_cast<std::size_t>(r) * bytes,
                            static_cast<std::size_t>(bytes));
        }
        // Moves on by the packed size, not the pitch: 2 rows of 4 bytes advance it by 8.
        samples += static_cast<std::size_t>(bytes) * static_cast<std::size_t>(rows);
    }
}

} // namespace om::host
