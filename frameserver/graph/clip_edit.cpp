#include "frameserver/graph/clip_edit.h"

#include <algorithm>
#include <cstring>

#include "frameserver/env/limits.h"
#include "frameserver/env/environment.h"

namespace om::server {

TrimClip::TrimClip(PClip child, int first, int last) : child_(std::move(child)), vi_(child_->GetVideoInfo()), first_(first)
{
    vi_.num_frames = last < 0 ? unknownLength : last - first + 1;
}

PVideoFrame TrimClip::GetFrame(int n, IScriptEnvironment* env)
{
    const int lastOffset = vi_.num_frames == unknownLength ? unknownLength - 1 - first_ : vi_.num_frames - 1;
    return child_->GetFrame(first_ + std::clamp(n, 0, lastOffset), env);
}

SpliceClip::SpliceClip(PClip first, PClip second)
    : first_(std::move(first)), second_(std::move(second))
{
    vi_ = first_->GetVideoInfo();
    const int a = first_->GetVideoInfo().num_frames, b = second_->GetVideoInfo().num_frames;
    // A second clip read from a pipe leaves the length unknown.
    vi_.num_frames = b == unknownLength ? unknownLength : a + b;
}

PVideoFrame SpliceClip::GetFrame(int n, IScriptEnvironment* env)
{
    const int a = first_->GetVideoInfo().num_frames;
    if (n < a) return first_->GetFrame(std::max(n, 0), env);
    const int b = second_->GetVideoInfo().num_frames;
    return second_->GetFrame(b == unknownLength ? n - a : std::min(n - a, b - 1), env);
}

StackClip::StackClip(std::vector<PClip> children, bool horizontal)
    : children_(std::move(children)), horizontal_(horizontal)
{
    vi_ = children_.front()->GetVideoInfo();
    for (std::size_t i = 1; i < children_.size(); ++i) {
        const VideoInfo& o = children_[i]->GetVideoInfo();
        (horizontal_ ? vi_.width : vi_.height) += horizontal_ ? o.width : o.height;
        vi_.num_frames = std::max(vi_.num_frames, o.num_frames);
    }
}

PVideoFrame StackClip::GetFrame(int n, IScriptEnvironment* env)
{
    n = std::clamp(n, 0, vi_.num_frames - 1);
    PVideoFrame out = newFrameToOverwrite(env, vi_);
    const int ids[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
    int offset[3] = {0, 0, 0}; // bytes across for horizontal, rows down for vertical
    for (const PClip& c : children_) {
        const PVideoFrame f = c->GetFrame(std::min(n, c->GetVideoInfo().num_frames - 1), env);
        for (int p = 0; p < 3; ++p) {
            const int id = ids[p];
            const int rows = f->GetHeight(id), bytes = f->GetRowSize(id);
            BYTE* d = out->GetWritePtr(id) + (horizontal_ ? offset[p] : static_cast<std::ptrdiff_t>(offset[p]) * out->GetPitch(id));
            const BYTE* s = f->GetReadPtr(id);
            for (int r = 0; r < rows; ++r)
                std::memcpy(d + static_cast<std::ptrdiff_t>(r) * out->GetPitch(id), s + static_cast<std::ptrdiff_t>(r) * f->GetPitch(id),
                            static_cast<std::size_t>(bytes));
            offset[p] += horizontal_ ? bytes : rows;
        }
    }
    return out;
}

} // namespace om::server
