/*
 * Streams a clip's frames to a descriptor, listing each frame's plane memory as iovec entries for
 * writeAll instead of packing the samples first. The header waits for the first write(), so that
 * frame's properties can refine the clip's; finish() comes last and covers a stream without
 * frames.
 */
#include "frameserver/sinks/y4m_writer.h"

#include <stdexcept>

#include "frameserver/env/frame_properties.h"
#include "frameserver/sinks/fd_io.h"
#include "frameserver/sources/packed_planes.h"
#include "frameserver/sources/y4m_format.h"

namespace om::server {

namespace {
// Not const, because iovec holds a plain void pointer.
char frameLine[] = "FRAME\n";
}

Y4MWriter::Y4MWriter(int fd, std::string name, const VideoInfo& vi, const ClipProperties& properties, Format format)
    : fd_(fd), name_(std::move(name)), vi_(vi), properties_(properties), format_(format)
{
    if (format_ == Format::Raw) return;
    if (const std::string why = y4mRefusal(vi); !why.empty()) throw std::runtime_error(name_ + ": " + why);
}

void Y4MWriter::write(const VideoFrame& frame)
{
    if (!headerWritten_) writeHeader(withFrameProperties(properties_, propertiesOf(frame), vi_));
    parts_.clear();
    // The size less one leaves out the terminating NUL: 6 bytes go out.
    if (format_ == Format::Y4M) parts_.push_back({frameLine, sizeof frameLine - 1});
    readablePlaneParts(frame, parts_);
    writeAll(fd_, parts_, name_);
}

void Y4MWriter::finish()
{
    if (!headerWritten_) writeHeader(properties_);
}

void Y4MWriter::writeHeader(const ClipProperties& properties)
{
    // Set before writing, so a header that failed part-way is not sent again.
    headerWritten_ = true;
    if (format_ == Format::Raw) return;
    const std::string header = formatY4MHeader(vi_, properties);
    writeAll(fd_, header.data(), header.size(), name_);
}

} // namespace om::server
