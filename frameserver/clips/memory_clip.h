#pragma once
// A clip of frames held in memory. Frame numbers outside the clip are clamped to its
// first and last frame.

#include <vector>

#include "frameserver/env/clip_ref.h"
#include "host/clip.h"

namespace om::server {

class MemoryClip : public IClip {
public:
    MemoryClip(const VideoInfo& vi, std::vector<PVideoFrame> frames);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int) override { return false; }
    void GetAudio(void*, long long, long long, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

    // How many frames were asked for, for tests of what filters fetch.
    int requests() const { return requests_; }

private:
    VideoInfo vi_;
    std::vector<PVideoFrame> frames_;
    int requests_ = 0;
};

} // namespace om::server
