#pragma once
// Trim, Splice and Stack: clips made of other clips' frames.

#include <vector>

#include "frameserver/graph/video_only_clip.h"
#include "host/clip.h"

namespace om::server {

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

// The frames of first, then those of second. The caller checks that their formats
// match and that first's length is known.
class SpliceClip : public VideoOnlyClip {
public:
    SpliceClip(PClip first, PClip second);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

private:
    PClip first_, second_;
};

// Clips side by side (horizontal) or one above the other; as long as the longest,
// the shorter ones repeat their last frame. The caller checks that the clips line up.
class StackClip : public VideoOnlyClip {
public:
    StackClip(std::vector<PClip> children, bool horizontal);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

private:
    std::vector<PClip> children_;
    bool horizontal_;
};

} // namespace om::server
