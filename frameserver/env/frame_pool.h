#pragma once
// Frames in the host's layout, recycled.
//
// Plugin code releases frames with its own inline code (a frame's count to 0, then
// its buffer's count down by one) and never tells the host, so the pool finds free
// frames by looking: a frame whose buffer count is 0 is free. It looks at every frame
// of the size asked for on each allocation (a count check each, small beside the
// frame's memory that the caller is about to write) and hands out, of the free ones,
// the one handed out last: its memory is the likeliest to be still in the
// processor's caches. A chain of filters making new frames then goes back and forth
// between a few buffers instead of walking through all of them, which at 1920x1080
// is a walk through more memory than the caches hold. The pool holds at most the
// frames in use at its busiest and 64 spares per size.
//
// Frames must not outlive their pool: it frees every buffer when it goes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "frameserver/env/frame_planes.h"
#include "host/video_frame.h"
#include "host/video_info.h"

namespace om::server {

inline constexpr int frameAlignment = 64;

class FramePool {
public:
    static std::shared_ptr<FramePool> create() { return std::make_shared<FramePool>(); }
    FramePool() = default;
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A writable frame of vi's size, planes in the order of vi's pixel type (I420:
    // Y, U, V; the other YUV types Y, V, U; planar RGB G, B, R; greyscale Y alone).
    // Planes start at multiples of max(align, 64); pitches are padded to multiples of
    // it. vi must be a held format (pixel_format.h) of a size that suits it.
    PVideoFrame newFrame(const VideoInfo& vi, int align = frameAlignment);
    // A writable copy of f's pixels with the same row sizes and heights, and its properties.
    PVideoFrame copyOf(const VideoFrame& f);
    // A view into src's buffer (no copy), with src's properties; chromaPitch 0 makes a
    // view without chroma.
    // The caller has checked that the view lies inside the buffer.
    PVideoFrame view(const VideoFrame& src, int offset, int pitch, int rowSize, int height, int offsetU, int offsetV,
                     int chromaPitch);

    // The pixel type a frame of this pool was made for.
    static int pixelTypeOf(const VideoFrame& f);
    // Plane k (0, 1, 2) of a frame of this pool: chroma sizes follow its subsampling.
    static PlaneGeometry planeOf(const VideoFrame& f, int k);

    std::size_t bytesHeld() const; // free and in use
    std::size_t buffersFree() const;

private:
    struct Slot;
    struct View;
    struct SizeClass {
        std::vector<Slot*> all;
    };
    using Key = std::pair<std::size_t, int>; // buffer bytes, alignment

    Slot* take(const Key& key);

    mutable std::mutex mutex_;
    std::map<Key, SizeClass> classes_;
    std::vector<View*> views_;
    std::vector<View*> freeViews_;
    std::size_t bytesHeld_ = 0;
    std::uint64_t handedOut_ = 0; // hand-outs so far, for the slots' stamps
};

} // namespace om::server
