#pragma once
// BlankClip: every frame filled with one colour.

#include "frameserver/graph/video_only_clip.h"
#include "host/clip.h"

namespace om::server {

class BlankClip : public VideoOnlyClip {
public:
    // vi: a held format of a size that suits it; the values are samples of its planes
    // in stream order (Y, U, V or G, B, R), in its own scale.
    BlankClip(const VideoInfo& vi, int y, int u, int v);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

private:
    PVideoFrame filled(IScriptEnvironment* env) const;

    int values_[3];
    // Handed out to a cache that keeps frames: shared anyway, so one frame serves all.
    PVideoFrame held_;
};

} // namespace om::server
