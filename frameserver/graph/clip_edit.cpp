/*
 * Builds new clips from the frames of others, either by renumbering requests or by copying planes
 * into a larger picture. The constructors work out size and length from the children's VideoInfo,
 * and GetFrame turns a request into child frame numbers. Trimming and splicing hand on the child's
 * own frame, while stacking makes a new one for each request.
 */
#include "frameserver/graph/clip_edit.h"

#include <algorithm>
#include <cstring>

#include "frameserver/env/limits.h"
#include "frameserver/env/environment.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/env/frame_properties.h"

namespace om::server {

TrimClip::TrimClip(PClip child, int first, int last) : child_(std::move(child)), vi_(child_->GetVideoInfo()), first_(first)
{
    // Both ends count: first 10 and last 19 give 10 frames.
    vi_.num_frames = last < 0 ? unknownLength : last - first + 1;
}

PVideoFrame TrimClip::GetFrame(int n, IScriptEnvironment* env)
{
    // With an unknown length the offset stops early enough that first_ plus offset is at most
    // unknownLength - 1.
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
    // When first has 100 frames, request 99 is its last and request 100 becomes frame 0 of second.
    if (n < a) return first_->GetFrame(std::max(n, 0), env);
    const int b = second_->GetVideoInfo().num_frames;
    // An unknown length gives no last frame to clamp to, so the number goes on to second as it is.
    return second_->GetFrame(b == unknownLength ? n - a : std::min(n - a, b - 1), env);
}

StackClip::StackClip(std::vector<PClip> children, bool horizontal)
    : children_(std::move(children)), horizontal_(horizontal)
{
    vi_ = children_.front()->GetVideoInfo();
    // Only the stacking direction adds up; the other dimension and the format stay those of the
    // first clip.
    for (std::size_t i = 1; i < children_.size(); ++i) {
        const VideoInfo& o = children_[i]->GetVideoInfo();
        (horizontal_ ? vi_.width : vi_.height) += horizontal_ ? o.width : o.height;
        vi_.num_frames = std::max(vi_.num_frames, o.num_frames);
    }
}

PVideoFrame StackClip::GetFrame(int n, IScriptEnvironment* env)
{
    n = std::clamp(n, 0, vi_.num_frames - 1);
    // The frame needs no filling because the children cover it completely, which relies on the
    // clips lining up.
    PVideoFrame out = newFrameToOverwrite(env, vi_);
    // Kept per plane because chroma can be smaller: beside a 320-wide 8-bit YV12 clip, the next
    // starts at byte 320 in luma and 160 in chroma.
    int offset[3] = {0, 0, 0}; // bytes across for horizontal, rows down for vertical
    for (const PClip& c : children_) {
        const PVideoFrame f = c->GetFrame(std::min(n, c->GetVideoInfo().num_frames - 1), env);
        // Compares positions in the vector, not clips, so a clip stacked with itself passes its
        // properties on once.
        if (&c == &children_.front()) copyFrameProperties(*f, *out); // the first clip's, as for clips
        for (int k = 0; k < planeCountOf(*out); ++k) {
            const Plane s = readablePlane(*f, k), o = writablePlane(out, k);
            BYTE* d = o.data + (horizontal_ ? offset[k] : static_cast<std::ptrdiff_t>(offset[k]) * o.pitch);
            for (int r = 0; r < s.height; ++r)
                std::memcpy(d + static_cast<std::ptrdiff_t>(r) * o.pitch, s.data + static_cast<std::ptrdiff_t>(r) * s.pitch,
                            static_cast<std::size_t>(s.rowBytes));
            offset[k] += horizontal_ ? s.rowBytes : s.height;
        }
    }
    return out;
}

} // namespace om::server
