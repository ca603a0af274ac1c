#pragma once
// BlankClip: every frame filled with one colour.

#include <cstdint>

#include "frameserver/graph/video_only_clip.h"
#include "host/clip.h"

namespace om::server {

class BlankClip : public VideoOnlyClip {
public:
    // vi must be a valid 8-bit 4:2:0 format.
    BlankClip(const VideoInfo& vi, std::uint8_t y, std::uint8_t u, std::uint8_t v);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

private:
    PVideoFrame filled(IScriptEnvironment* env) const;

    std::uint8_t values_[3];
    // Handed out to a cache that keeps frames: shared anyway, so one frame serves all.
    PVideoFrame held_;
};

} // namespace om::server
