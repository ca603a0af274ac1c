#pragma once
// BlankClip: every frame filled with one colour.

#include <cstdint>

#include "host/clip.h"

namespace om::host {

class BlankClip : public IClip {
public:
    // vi must be a valid 8-bit 4:2:0 format.
    BlankClip(const VideoInfo& vi, std::uint8_t y, std::uint8_t u, std::uint8_t v);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int) override { return false; }
    void GetAudio(void*, long long, long long, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

private:
    VideoInfo vi_;
    std::uint8_t values_[3];
};

} // namespace om::host
