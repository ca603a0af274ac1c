#pragma once
// Caption: a line of text in the top-left corner of every frame, white on a black
// box, so that panels stacked into a contact sheet say what they show.

#include <string>

#include "host/clip.h"

namespace om::server {

class CaptionClip : public IClip {
public:
    // scale: the size of one font pixel in samples (1 or more). Characters that do
    // not fit across the frame are left out.
    CaptionClip(PClip child, std::string text, int scale);

    // The scale a caption gets when the script gives none: readable on small
    // panels, not overwhelming on large frames.
    static int defaultScale(int frameWidth);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int n) override { return child_->GetParity(n); }
    void GetAudio(void*, long long, long long, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return child_->GetVideoInfo(); }

private:
    PClip child_;
    std::string text_;
    int scale_;
};

} // namespace om::server
