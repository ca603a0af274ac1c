/*
 * Turns a clip's frames into a YUV4MPEG2 byte stream: the constructor sends the header once, then
 * each write lists pointers into one frame's planes and sends them together, copying no samples
 * here.
 */
#include "frameserver/y4m_writer.h"

#include "frameserver/fd_io.h"
#include "frameserver/y4m_format.h"

namespace om::host {

namespace {
char frameLine[] = "FRAME\n";
}

Y4MWriter::Y4MWriter(int fd, std::string name, const VideoInfo& vi) : fd_(fd), name_(std::move(name))
{
    const std::string header = formatY4MHeader(vi.width, vi.height, vi.fps_numerator, vi.fps_denominator);
    writeAll(fd_, header.data(), header.size(), name_);
}

void Y4MWriter::write(const VideoFrame& frame)
{
    parts_.clear();
    // The size leaves out the terminating zero: the array has 7 bytes, the stream gets 6.
    parts_.push_back({frameLine, sizeof frameLine - 1});
    for (int id : {PLANAR_Y, PLANAR_U, PLANAR_V}) {
        // The frame is only read; iovec merely has no const member.
        BYTE* p = const_cast<BYTE*>(frame.GetReadPtr(id));
        const int rows = frame.GetHeight(id), bytes = frame.GetRowSize(id), pitch = frame.GetPitch(id);
        // Rows without padding are contiguous, so one entry covers the plane; otherwise each row
        // gets its own entry, which keeps the padding out.
        if (pitch == bytes) {
            parts_.push_back({p, static_cast<std::size_t>(bytes) * static_cast<std::size_t>(rows)});
            continue;
        }
        for (int r = 0; r < rows; ++r) parts_.push_back({p + static_cast<std::ptrdiff_t>(r) * pitch, static_cast<std::size_t>(bytes)});
    }
    writeAll(fd_, parts_, name_);
}

} // namespace om::host
