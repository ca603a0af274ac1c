#pragma once
// Aligned frame storage, recycled: a render allocates its frames once and then reuses
// them, so memory stays flat however many frames pass through.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/video_frame.h"
#include "host/video_info.h"

namespace om::host {

inline constexpr int frameAlignment = 64;

class FramePool : public std::enable_shared_from_this<FramePool> {
public:
    static std::shared_ptr<FramePool> create() { return std::shared_ptr<FramePool>(new FramePool()); }
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A frame of vi's size. Planes start at multiples of max(align, 64); pitches are
    // padded to multiples of 64.
    PVideoFrame newFrame(const VideoInfo& vi, int align = frameAlignment);
    // A writable copy of f's pixels.
    PVideoFrame copyOf(const VideoFrame& f, const VideoInfo& vi);

    std::size_t bytesHeld() const;  // free and in use
    std::size_t buffersFree() const;

private:
    FramePool() = default;
    friend class PooledFrame;

    struct Buffer {
        std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    Buffer take(std::size_t size);
    void giveBack(Buffer b);

    mutable std::mutex mutex_;
    std::unordered_map<std::size_t, std::vector<Buffer>> free_;
    std::size_t bytesHeld_ = 0;
};

} // namespace om::host
