/*
 * Puts the luma plane and two half-size chroma planes of a frame into one aligned buffer and
 * recycles buffers by size. newFrame takes a buffer and wraps it in a PooledFrame, whose
 * destructor gives it back. The mutex guards the free lists and the byte count, but is not held
 * during allocation.
 */
#include "frameserver/frame_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace om::host {

namespace {

// m need not be a power of two: roundUp(65, 64) is 128, and 64 stays 64.
constexpr int roundUp(int v, int m) { return (v + m - 1) / m * m; }
constexpr std::size_t roundUpSize(std::size_t v, std::size_t m) { return (v + m - 1) / m * m; }

} // namespace

// The destructor body runs before the members are destroyed, so pool_ is still valid in giveBack
// even when this frame holds the last reference to the pool.
class PooledFrame : public VideoFrame {
public:
    PooledFrame(std::shared_ptr<FramePool> pool, FramePool::Buffer buffer, const PlaneData& y, const PlaneData& u,
                const PlaneData& v)
        : VideoFrame(y, u, v), pool_(std::move(pool)), buffer_(buffer)
    {
    }
    ~PooledFrame() override { pool_->giveBack(buffer_); }

private:
    std::shared_ptr<FramePool> pool_;
    FramePool::Buffer buffer_;
};

// Frames hold the pool alive, so only free buffers are left when it goes.
FramePool::~FramePool()
{
    for (auto& [size, list] : free_)
        for (Buffer& b : list) std::free(b.data);
}

FramePool::Buffer FramePool::take(std::size_t size)
{
    {
        std::lock_guard lock(mutex_);
        // Sizes must match exactly; a larger free buffer is not used.
        auto it = free_.find(size);
        if (it != free_.end() && !it->second.empty()) {
            Buffer b = it->second.back();
            it->second.pop_back();
            return b;
        }
    }
    // The size should be a multiple of the alignment, which newFrame ensures by rounding each
    // plane's span.
    void* p = std::aligned_alloc(frameAlignment, size);
    if (!p) throw std::bad_alloc();
    std::lock_guard lock(mutex_);
    bytesHeld_ += size;
    return {static_cast<std::uint8_t*>(p), size};
}

void FramePool::giveBack(Buffer b)
{
    std::lock_guard lock(mutex_);
    auto& list = free_[b.size];
    // Keep a few spare buffers per size; more would only hold memory.
    if (list.size() < 64) {
        list.push_back(b);
        return;
    }
    // The count covers buffers in use too, so it drops only when memory is really freed, not when
    // a buffer joins the list.
    bytesHeld_ -= b.size;
    std::free(b.data);
}

PVideoFrame FramePool::newFrame(const VideoInfo& vi, int align)
{
    // An align of 16 gives 64, and 100 gives 128.
    const int a = align > frameAlignment ? roundUp(align, frameAlignment) : frameAlignment;
    const int cw = vi.width / 2, ch = vi.height / 2;
    // An empty dimension counts as 1 here, so the buffer never has zero bytes, while the frame
    // still reports its real size.
    const int pitchY = roundUp(vi.width > 0 ? vi.width : 1, a);
    const int pitchC = roundUp(cw > 0 ? cw : 1, a);
    const std::size_t sizeY = static_cast<std::size_t>(pitchY) * (vi.height > 0 ? vi.height : 1);
    const std::size_t sizeC = static_cast<std::size_t>(pitchC) * (ch > 0 ? ch : 1);
    // For 720 x 480 at alignment 64 the pitches are 768 and 384, the spans 368640 and 92160, and
    // the buffer 552960 bytes.
    const std::size_t spanY = roundUpSize(sizeY, a), spanC = roundUpSize(sizeC, a);
    // A recycled buffer still holds the pixels of its last frame.
    Buffer b = take(spanY + 2 * spanC);
    std::uint8_t* y = b.data;
    std::uint8_t* u = y + spanY;
    std::uint8_t* v = u + spanC;
    return PVideoFrame(new PooledFrame(shared_from_this(), b, {y, pitchY, vi.width, vi.height},
                                       {u, pitchC, cw, ch}, {v, pitchC, cw, ch}));
}

PVideoFrame FramePool::copyOf(const VideoFrame& f, const VideoInfo& vi)
{
    PVideoFrame out = newFrame(vi);
    for (int plane : {PLANAR_Y, PLANAR_U, PLANAR_V}) {
        // Rows are copied singly because the pitches may differ. The counts come from f, so vi
        // must describe a frame at least as large.
        const int rows = f.GetHeight(plane), bytes = f.GetRowSize(plane);
        const BYTE* s = f.GetReadPtr(plane);
        BYTE* d = out->GetWritePtr(plane);
        for (int r = 0; r < rows; ++r)
            std::memcpy(d + static_cast<std::ptrdiff_t>(r) * out->GetPitch(plane),
                        s + static_cast<std::ptrdiff_t>(r) * f.GetPitch(plane), static_cast<std::size_t>(bytes));
    }
    return out;
}

std::size_t FramePool::bytesHeld() const
{
    std::lock_guard lock(mutex_);
    return bytesHeld_;
}

std::size_t FramePool::buffersFree() const
{
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [size, list] : free_) n += list.size();
    return n;
}

} // namespace om::host
