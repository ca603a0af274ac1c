#pragma once
// The conversions between YUV subsamplings and greyscale at one depth:
// ConvertToYUV444 / 422 / 420, ConvertToYV411 and ConvertToY.
//
// Luma is copied. Chroma is resampled as simply as it can be: a sample going up is
// repeated over the samples it covers, samples going down are averaged over the box
// each new sample covers (rounded half up), each direction on its own. So 4:2:0 to
// 4:4:4 and back gives the same frame. Greyscale becomes YUV with neutral chroma
// (2^(bits-1)); YUV becomes greyscale by dropping chroma.

#include "frameserver/graph/video_only_clip.h"

namespace om::server {

class ConvertChromaClip : public VideoOnlyClip {
public:
    // child: YUV or greyscale; pixelType: a held YUV or greyscale format of child's depth.
    ConvertChromaClip(PClip child, int pixelType);
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

private:
    PClip child_;
};

} // namespace om::server
