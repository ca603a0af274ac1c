#include "frameserver/sources/video_source.h"

#include <algorithm>

#include "frameserver/env/environment.h"
#include "frameserver/sources/packed_planes.h"

namespace om::server {

VideoSourceClip::VideoSourceClip(std::shared_ptr<VideoReaders> file) : file_(std::move(file))
{
    const VideoFileInfo& info = file_->info();
    vi_.width = info.width;
    vi_.height = info.height;
    vi_.fps_numerator = info.fpsNumerator;
    vi_.fps_denominator = info.fpsDenominator;
    vi_.num_frames = info.frames;
    vi_.pixel_type = VideoInfo::CS_YV12;
}

PVideoFrame VideoSourceClip::GetFrame(int n, IScriptEnvironment* env)
{
    const auto picture = file_->frame(std::clamp(n, 0, vi_.num_frames - 1));
    PVideoFrame f = newFrameToOverwrite(env, vi_);
    copyPlanes(f, picture->planes, picture->pitches);
    return f;
}

} // namespace om::server
