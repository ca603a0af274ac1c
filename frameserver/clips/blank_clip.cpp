#include "frameserver/clips/blank_clip.h"

#include <cstring>

#include "frameserver/env/environment.h"
#include "frameserver/graph/frame_cache.h"

namespace om::server {

BlankClip::BlankClip(const VideoInfo& vi, std::uint8_t y, std::uint8_t u, std::uint8_t v) : values_{y, u, v}
{
    vi_ = vi;
}

PVideoFrame BlankClip::GetFrame(int, IScriptEnvironment* env)
{
    if (!CachedClip::producingForKeeping()) return filled(env);
    if (!held_) held_ = filled(env);
    return held_;
}

// A new frame: one held here would make every in-place filter copy it.
PVideoFrame BlankClip::filled(IScriptEnvironment* env) const
{
    PVideoFrame f = newFrameToOverwrite(env, vi_);
    const int ids[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
    for (int p = 0; p < 3; ++p) {
        BYTE* d = f->GetWritePtr(ids[p]);
        const int rows = f->GetHeight(ids[p]), bytes = f->GetRowSize(ids[p]), pitch = f->GetPitch(ids[p]);
        for (int r = 0; r < rows; ++r) std::memset(d + static_cast<std::ptrdiff_t>(r) * pitch, values_[p], static_cast<std::size_t>(bytes));
    }
    return f;
}

} // namespace om::server
