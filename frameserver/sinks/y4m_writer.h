#pragma once
// Writing a clip's frames as a YUV4MPEG2 stream, or as raw planes (Y, U, V of each
// frame one after the other, no header), straight from the frames' planes.

#include <string>
#include <vector>

#include <sys/uio.h>

#include "host/video_frame.h"
#include "frameserver/graph/clip_properties.h"
#include "host/video_info.h"

namespace om::server {

class Y4MWriter {
public:
    enum class Format { Y4M, Raw };
    // fd stays owned by the caller; name is used in messages. Throws
    // std::runtime_error for a format YUV4MPEG2 does not carry (y4mRefusal). The header
    // goes out with the first frame, whose range, siting and fields it states (the
    // clip's properties where the frame says nothing).
    Y4MWriter(int fd, std::string name, const VideoInfo& vi, const ClipProperties& properties = {},
              Format format = Format::Y4M);

    // Throws std::runtime_error when the stream cannot be written.
    void write(const VideoFrame& frame);
    // Writes the header, from the clip's properties, when no frame has been: a stream
    // that ends before its first frame is still a stream.
    void finish();

private:
    int fd_;
    std::string name_;
    VideoInfo vi_;
    ClipProperties properties_;
    Format format_;
    bool headerWritten_ = false;

    void writeHeader(const ClipProperties& properties);
    std::vector<iovec> parts_;
};

} // namespace om::server
