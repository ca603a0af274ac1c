/*
 * Serves the decoded pictures of a video file as the frames of a clip. Construction copies size,
 * rate, length and pixel type from the readers; each request then fetches a picture, copies its
 * planes into a new frame and attaches the frame properties.
 */
#include "frameserver/sources/video_source.h"

#include <algorithm>
#include <numeric>

#include "frameserver/env/environment.h"
#include "frameserver/env/frame_properties.h"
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
    vi_.pixel_type = info.pixelType;
}

PVideoFrame VideoSourceClip::GetFrame(int n, IScriptEnvironment* env)
{
    // VideoReaders::frame takes only 0 <= n < frames, so the number is clamped first: of 100
    // frames, 100 reads frame 99.
    n = std::clamp(n, 0, vi_.num_frames - 1);
    const auto picture = file_->frame(n);
    PVideoFrame f = newFrameToOverwrite(env, vi_);
    copyPlanes(f, picture->planes, picture->pitches);
    describe(*picture, n, propertiesOf(*f));
    return f;
}

void VideoSourceClip::describe(const Picture& picture, int n, FrameProperties& p) const
{
    // A negative value means unknown; its property is left out rather than set to -1.
    const auto known = [&p](const char* name, int value) {
        if (value >= 0) p.set(name, std::int64_t{value});
    };
    known("_ColorRange", picture.colorRange);
    known("_Matrix", picture.matrix);
    known("_Primaries", picture.primaries);
    known("_Transfer", picture.transfer);
    known("_ChromaLocation", picture.chromaLocation);
    known("_FieldBased", picture.fieldBased);
    const ClipProperties& clip = file_->info().properties;
    if (clip.aspectNumerator > 0 && clip.aspectDenominator > 0) {
        p.set("_SARNum", std::int64_t{clip.aspectNumerator});
        p.set("_SARDen", std::int64_t{clip.aspectDenominator});
    }
    // Frames are shown at the clip's rate, whatever times the file gave them.
    p.set("_DurationNum", std::int64_t{vi_.fps_denominator});
    p.set("_DurationDen", std::int64_t{vi_.fps_numerator});
    // The cast comes first so that nothing divides as integers: frame 30 at 30000/1001 starts at
    // 1.001 seconds.
    p.set("_AbsoluteTime", static_cast<double>(n) * vi_.fps_denominator / vi_.fps_numerator);
}

} // namespace om::server
