#pragma once
// Writing a clip's frames as a YUV4MPEG2 stream, straight from the frames' planes.

#include <string>
#include <vector>

#include <sys/uio.h>

#include "host/video_frame.h"
#include "host/video_info.h"

namespace om::host {

class Y4MWriter {
public:
    // fd stays owned by the caller; name is used in messages. Writes the header.
    Y4MWriter(int fd, std::string name, const VideoInfo& vi);

    // Throws std::runtime_error when the stream cannot be written.
    void write(const VideoFrame& frame);

private:
    int fd_;
    std::string name_;
    std::vector<iovec> parts_;
};

} // namespace om::host
