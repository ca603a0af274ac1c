#pragma once
// The clip of a video file read through the FFmpeg libraries (see VideoReaders).

#include <memory>

#include "frameserver/sources/video_readers.h"
#include "frameserver/graph/video_only_clip.h"
#include "host/clip.h"
#include "host/environment.h"

namespace om::server {

class FrameProperties;

// Frame numbers below 0 read frame 0, numbers past the end the last frame.
class VideoSourceClip : public VideoOnlyClip {
public:
    explicit VideoSourceClip(std::shared_ptr<VideoReaders> file);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

private:
    // The frame properties of picture n: what the decoder said of it, and the clip's
    // aspect and timing.
    void describe(const Picture& picture, int n, FrameProperties& properties) const;

    std::shared_ptr<VideoReaders> file_;
};

} // namespace om::server
