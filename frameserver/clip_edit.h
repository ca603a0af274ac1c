#pragma once
// Trim and Stack: clips made of other clips' frames.

#include <vector>

#include "host/clip.h"

namespace om::host {

// Frames first to last (inclusive) of child; frame numbers outside are clamped.
// last = -1 on a clip of unknown length keeps everything from first on.
class TrimClip : public IClip {
public:
    TrimClip(PClip child, int first, int last);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int n) override { return child_->GetParity(n + first_); }
    void GetAudio(void*, long long, long long, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

private:
    PClip child_;
    VideoInfo vi_;
    int first_;
};

// Clips side by side (horizontal) or one above the other; as long as the longest,
// the shorter ones repeat their last frame. The caller checks that the clips line up.
class StackClip : public IClip {
public:
    StackClip(std::vector<PClip> children, bool horizontal);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int) override { return false; }
    void GetAudio(void*, long long, long long, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

private:
    std::vector<PClip> children_;
    bool horizontal_;
    VideoInfo vi_;
};

} // namespace om::host
