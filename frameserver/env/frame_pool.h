#pragma once
// Frames in the host's layout, recycled.
//
// Plugin code releases frames with its own inline code (a frame's count to 0, then
// its buffer's count down by one) and never tells the host, so the pool finds free
// frames by looking: a frame whose buffer count is 0 is free. To keep that cheap it
// looks only when it has no known free frame of the size asked for, and then at the
// frames of that size only. A look that finds at least a sixteenth of them free
// serves that many allocations, so while the pool is not growing an allocation costs
// at most 16 checks on average; one that finds fewer also makes a new frame, so the
// pool holds at most about 16/15 of the frames in use at its busiest, and a look
// that precedes a new frame (a count check per frame of the size) is small beside
// allocating and first touching that frame's memory.
//
// Frames must not outlive their pool: it frees every buffer when it goes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

    // A writable frame of vi's size, planes in the order of vi's pixel type (YV12:
    // Y, V, U; I420: Y, U, V). Planes start at multiples of max(align, 64); pitches
    // are padded to multiples of it. vi must be 8-bit 4:2:0.
    PVideoFrame newFrame(const VideoInfo& vi, int align = frameAlignment);
    // A writable copy of f's pixels with the same row sizes and heights.
    PVideoFrame copyOf(const VideoFrame& f);
    // A view into src's buffer (no copy); chromaPitch 0 makes a view without chroma.
    // The caller has checked that the view lies inside the buffer.
    PVideoFrame view(const VideoFrame& src, int offset, int pitch, int rowSize, int height, int offsetU, int offsetV,
                     int chromaPitch);

    // The pixel type a frame of this pool was made for.
    static int pixelTypeOf(const VideoFrame& f);

    std::size_t bytesHeld() const; // free and in use
    std::size_t buffersFree() const;

private:
    struct Slot;
    struct View;
    struct SizeClass {
        std::vector<Slot*> all;
        std::vector<Slot*> free;
    };
    using Key = std::pair<std::size_t, int>; // buffer bytes, alignment

    Slot* take(const Key& key);
    void sweep(SizeClass& c);

    mutable std::mutex mutex_;
    std::map<Key, SizeClass> classes_;
    std::vector<View*> views_;
    std::vector<View*> freeViews_;
    std::size_t bytesHeld_ = 0;
};

} // namespace om::server
