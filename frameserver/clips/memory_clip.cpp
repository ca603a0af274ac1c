/*
 * Serves frames from a vector and counts each request.
 */
#include "frameserver/clips/memory_clip.h"

#include <algorithm>

namespace om::server {

MemoryClip::MemoryClip(const VideoInfo& vi, std::vector<PVideoFrame> frames) : vi_(vi), frames_(std::move(frames))
{
    vi_.num_frames = static_cast<int>(frames_.size());
}

PVideoFrame MemoryClip::GetFrame(int n, IScriptEnvironment*)
{
    ++requests_;
    // Checked first, since clamping to an upper bound of -1 would be undefined.
    if (frames_.empty()) return PVideoFrame();
    return frames_[static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(frames_.size()) - 1))];
}

} // namespace om::server
