#pragma once
// ConvertBits: the same pictures at another integer depth (8, 10, 12, 14 or 16 bits).
//
// Limited range to limited range shifts: x << (n - m) going up, (x + 2^(m-n-1)) >> (m - n)
// clamped going down. Any full range end scales the span: luma (and every plane of
// planar RGB) 0..2^m-1 onto 0..2^n-1, chroma around its middle (2^(m-1) onto
// 2^(n-1)) by the same factor; a limited end's span is 16..235 (chroma 16..240)
// shifted to its depth. The scaling is computed in single precision as the frame
// servers' vector code computes it, so that the bytes are theirs.

#include <cstdint>
#include <vector>

#include "frameserver/graph/video_only_clip.h"

namespace om::server {

struct DepthChange {
    int sourceBits, targetBits;
    bool fullSource, fullTarget;
};

// What sample x of a plane becomes (chroma: a U or V plane of YUV).
int convertSample(int x, const DepthChange& change, bool chroma);

class ConvertBitsClip : public VideoOnlyClip {
public:
    // child: a held format; change.sourceBits its depth.
    ConvertBitsClip(PClip child, const DepthChange& change);
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

private:
    PClip child_;
    int sourceBytes_;
    bool fullTarget_;
    // Every sample's result, for luma (or RGB) and for chroma, indexed by the
    // sample's bits as stored (so a stray high bit is converted, not overrun).
    std::vector<std::uint16_t> luma_, chroma_;
};

} // namespace om::server
