#include "frameserver/sources/packed_planes.h"

#include <cstring>

namespace om::server {

namespace {

constexpr int planeIds[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};

void addPlane(BYTE* p, int rows, int bytes, int pitch, std::vector<iovec>& parts)
{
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

void copyPlanes(const PVideoFrame& f, const std::uint8_t* const planes[3], const int pitches[3])
{
    for (int k = 0; k < 3; ++k) {
        const int id = planeIds[k];
        BYTE* p = f->GetWritePtr(id);
        const int rows = f->GetHeight(id), bytes = f->GetRowSize(id), pitch = f->GetPitch(id);
        if (pitch == bytes && pitches[k] == bytes) {
            std::memcpy(p, planes[k], static_cast<std::size_t>(bytes) * static_cast<std::size_t>(rows));
            continue;
        }
        for (int r = 0; r < rows; ++r)
            std::memcpy(p + static_cast<std::ptrdiff_t>(r) * pitch, planes[k] + static_cast<std::ptrdiff_t>(r) * pitches[k],
                        static_cast<std::size_t>(bytes));
    }
}

void copyPackedPlanes(const PVideoFrame& f, const std::uint8_t* samples)
{
    const int widths[3] = {f->GetRowSize(PLANAR_Y), f->GetRowSize(PLANAR_U), f->GetRowSize(PLANAR_V)};
    const std::uint8_t* planes[3] = {samples, nullptr, nullptr};
    planes[1] = planes[0] + static_cast<std::size_t>(widths[0]) * static_cast<std::size_t>(f->GetHeight(PLANAR_Y));
    planes[2] = planes[1] + static_cast<std::size_t>(widths[1]) * static_cast<std::size_t>(f->GetHeight(PLANAR_U));
    copyPlanes(f, planes, widths);
}

} // namespace om::server
