#include "frameserver/blank_clip.h"

#include <cstring>

#include "frameserver/environment.h"

namespace om::host {

BlankClip::BlankClip(const VideoInfo& vi, std::uint8_t y, std::uint8_t u, std::uint8_t v) : values_{y, u, v}
{
    vi_ = vi;
}

PVideoFrame BlankClip::GetFrame(int, IScriptEnvironment* env)
{
    // A new frame each time: a shared one would make every in-place filter copy it.
    PVideoFrame f = newFrameToOverwrite(env, vi_);
    const int ids[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
    for (int p = 0; p < 3; ++p) {
        BYTE* d = f->GetWritePtr(ids[p]);
        const int rows = f->GetHeight(ids[p]), bytes = f->GetRowSize(ids[p]), pitch = f->GetPitch(ids[p]);
        for (int r = 0; r < rows; ++r) std::memset(d + static_cast<std::ptrdiff_t>(r) * pitch, values_[p], static_cast<std::size_t>(bytes));
    }
    return f;
}

} // namespace om::host
