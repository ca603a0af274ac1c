#pragma once
// The base of the host's own clips: video only, no field parity, no use for cache
// hints; the clip's format is vi_, which the derived class sets.

#include "host/clip.h"

namespace om::server {

class VideoOnlyClip : public IClip {
public:
    bool GetParity(int) override { return false; }
    void GetAudio(void*, long long, long long, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

protected:
    VideoInfo vi_;
};

} // namespace om::server
