#pragma once
// The clip of a video file read through the FFmpeg libraries (see VideoFile).

#include <memory>

#include "frameserver/video_file.h"
#include "host/clip.h"
#include "host/environment.h"

namespace om::host {

// Frame numbers below 0 read frame 0, numbers past the end the last frame.
class VideoSourceClip : public IClip {
public:
    explicit VideoSourceClip(std::shared_ptr<VideoFile> file);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int) override { return false; }
    void GetAudio(void*, long long, long long, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

private:
    std::shared_ptr<VideoFile> file_;
    VideoInfo vi_;
};

} // namespace om::host
