/*
 * Serves the same single-colour picture for every frame number, from one held frame while a cache
 * is producing frames to keep, otherwise from a new one.
 */
#include "frameserver/clips/blank_clip.h"

#include "frameserver/env/environment.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/env/pixel_format.h"
#include "frameserver/graph/frame_cache.h"

namespace om::server {

BlankClip::BlankClip(const VideoInfo& vi, int y, int u, int v) : values_{y, u, v}
{
    vi_ = vi;
}

PVideoFrame BlankClip::GetFrame(int, IScriptEnvironment* env)
{
    if (!CachedClip::producingForKeeping()) return filled(env);
    // Filled on the first such request; later ones reuse it, as the picture does not depend on the
    // frame number.
    if (!held_) held_ = filled(env);
    return held_;
}

// A new frame: one held here would make every in-place filter copy it.
PVideoFrame BlankClip::filled(IScriptEnvironment* env) const
{
    PVideoFrame f = newFrameToOverwrite(env, vi_);
    for (int k = 0; k < planeCountOf(vi_); ++k)
        fillRows(writablePlane(f, k), planeWidthOf(vi_, k), planeHeightOf(vi_, k), values_[k], sampleBytesOf(vi_));
    return f;
}

} // namespace om::server
