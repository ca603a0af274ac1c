#include "frameserver/env/frame_pool.h"

#include "frameserver/env/frame_properties.h"
#include "frameserver/env/pixel_format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace om::server {

namespace {

constexpr int roundUp(int v, int m) { return (v + m - 1) / m * m; }
constexpr std::size_t roundUpSize(std::size_t v, std::size_t m) { return (v + m - 1) / m * m; }

// Keep this many spare frames of a size at most; more would only hold memory.
constexpr std::size_t maxSpares = 64;

} // namespace

// The host's side of the shared layouts: the pool sets the fields plugin code reads.
class PoolBuffer : public VideoFrameBuffer {
public:
    PoolBuffer(BYTE* memory, int size)
    {
        data = memory;
        data_size = size;
    }
    ~PoolBuffer() { std::free(data); }
    BYTE* memory() const { return data; }
    // One live frame view: the one about to be handed out.
    void handOut() { refcount = 1; }
    void addView() { om::abi::countUp(refcount); }
};

class PoolFrame : public VideoFrame {
public:
    void reset(VideoFrameBuffer* buffer, int pixelType, int off, int p, int rowSize, int h, int offU, int offV, int pUV)
    {
        refcount = 0; // the handle made from it adds the first count
        properties.clear();
        vfb = buffer;
        pixelType_ = pixelType;
        offset = off;
        pitch = p;
        row_size = rowSize;
        height = h;
        offsetU = offU;
        offsetV = offV;
        pitchUV = pUV;
    }
    int pixelType() const { return pixelType_; }
    PlaneGeometry plane(int k) const
    {
        if (k == 0) return {offset, pitch, row_size, height};
        if (pitchUV == 0) return {};
        VideoInfo vi;
        vi.pixel_type = pixelType_;
        return {k == 1 ? offsetU : offsetV, pitchUV, row_size >> vi.SubsamplingLog2W(), height >> vi.SubsamplingLog2H()};
    }

    FrameProperties properties;

private:
    int pixelType_ = VideoInfo::CS_YV12;
};

struct FramePool::Slot {
    Slot(BYTE* memory, int size) : buffer(memory, size) {}
    PoolBuffer buffer;
    PoolFrame frame;
    bool handedOut = false;
    std::uint64_t stamp = 0; // when it was last handed out
};

struct FramePool::View {
    PoolFrame frame;
};

int FramePool::pixelTypeOf(const VideoFrame& f)
{
    return static_cast<const PoolFrame&>(f).pixelType();
}

FrameProperties& propertiesOf(VideoFrame& f)
{
    return static_cast<PoolFrame&>(f).properties;
}

const FrameProperties& propertiesOf(const VideoFrame& f)
{
    return static_cast<const PoolFrame&>(f).properties;
}

PlaneGeometry FramePool::planeOf(const VideoFrame& f, int k)
{
    return static_cast<const PoolFrame&>(f).plane(k);
}

FramePool::~FramePool()
{
    for (auto& [key, c] : classes_)
        for (Slot* s : c.all) delete s;
    for (View* v : views_) delete v;
}

// A buffer whose count is 0 has no live view; nobody can count it up again but the pool.
FramePool::Slot* FramePool::take(const Key& key)
{
    {
        std::lock_guard lock(mutex_);
        SizeClass& c = classes_[key];
        Slot* latest = nullptr;
        std::size_t spare = 0;
        for (Slot* s : c.all) {
            if (s->handedOut && s->buffer.ReferenceCount() != 0) continue;
            s->handedOut = false;
            ++spare;
            if (!latest || s->stamp > latest->stamp) latest = s;
        }
        // More spares than a pool keeps (after a burst of frames in flight): the rest go.
        for (std::size_t i = 0; i < c.all.size() && spare > maxSpares + 1;) {
            Slot* s = c.all[i];
            if (s->handedOut || s == latest) {
                ++i;
                continue;
            }
            bytesHeld_ -= static_cast<std::size_t>(s->buffer.GetDataSize());
            delete s;
            c.all[i] = c.all.back();
            c.all.pop_back();
            --spare;
        }
        if (latest) {
            latest->handedOut = true;
            latest->stamp = ++handedOut_;
            latest->buffer.handOut(); // under the lock: a look elsewhere must not see it free
            return latest;
        }
    }
    // Outside the lock: the allocation may be slow, and the slot is nobody else's yet.
    void* memory = std::aligned_alloc(static_cast<std::size_t>(key.second), key.first);
    if (!memory) throw std::bad_alloc();
    Slot* s;
    try {
        s = new Slot(static_cast<BYTE*>(memory), static_cast<int>(key.first));
    } catch (...) {
        std::free(memory);
        throw;
    }
    s->handedOut = true;
    s->buffer.handOut();
    std::lock_guard lock(mutex_);
    s->stamp = ++handedOut_;
    try {
        classes_[key].all.push_back(s);
    } catch (...) {
        delete s;
        throw;
    }
    bytesHeld_ += key.first;
    return s;
}

PVideoFrame FramePool::newFrame(const VideoInfo& vi, int align)
{
    const int a = align > frameAlignment ? roundUp(align, frameAlignment) : frameAlignment;
    const int bytes = sampleBytesOf(vi), planes = planeCountOf(vi);
    const int width = vi.width > 0 ? vi.width : 1, height = vi.height > 0 ? vi.height : 1;
    const int pitchY = roundUp(width * bytes, a);
    const int cw = std::max(planeWidthOf(vi, 1), 1), ch = std::max(planeHeightOf(vi, 1), 1);
    const int pitchC = planes == 3 ? roundUp(cw * bytes, a) : 0;
    const std::size_t spanY = roundUpSize(static_cast<std::size_t>(pitchY) * static_cast<std::size_t>(height),
                                          static_cast<std::size_t>(a));
    const std::size_t spanC = roundUpSize(static_cast<std::size_t>(pitchC) * static_cast<std::size_t>(ch),
                                          static_cast<std::size_t>(a));
    Slot* s = take({spanY + 2 * spanC, a});
    const int first = static_cast<int>(spanY), second = static_cast<int>(spanY + spanC);
    // I420 and planar RGB (G, B, R) keep their second plane first; the others are Y, V, U.
    const bool secondFirst = vi.pixel_type == VideoInfo::CS_I420 || vi.IsPlanarRGB();
    const int offsetU = planes == 3 ? (secondFirst ? first : second) : 0;
    const int offsetV = planes == 3 ? (secondFirst ? second : first) : 0;
    s->frame.reset(&s->buffer, vi.pixel_type, 0, pitchY, vi.width * bytes, vi.height, offsetU, offsetV, pitchC);
    return PVideoFrame(&s->frame);
}

PVideoFrame FramePool::copyOf(const VideoFrame& f)
{
    VideoInfo vi;
    vi.pixel_type = pixelTypeOf(f);
    vi.width = f.GetRowSize(PLANAR_Y) / sampleBytesOf(vi);
    vi.height = f.GetHeight(PLANAR_Y);
    PVideoFrame out = newFrame(vi);
    for (int k = 0; k < planeCountOf(f); ++k) {
        const Plane s = readablePlane(f, k), d = writablePlane(out, k);
        for (int r = 0; r < s.height; ++r)
            std::memcpy(d.data + static_cast<std::ptrdiff_t>(r) * d.pitch, s.data + static_cast<std::ptrdiff_t>(r) * s.pitch,
                        static_cast<std::size_t>(s.rowBytes));
    }
    copyFrameProperties(f, *out);
    return out;
}

PVideoFrame FramePool::view(const VideoFrame& src, int offset, int pitch, int rowSize, int height, int offsetU,
                            int offsetV, int chromaPitch)
{
    View* v = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (freeViews_.empty()) {
            for (View* candidate : views_)
                if (candidate->frame.ReferenceCount() == 0) freeViews_.push_back(candidate);
        }
        if (!freeViews_.empty() && freeViews_.size() >= views_.size() / 16) {
            v = freeViews_.back();
            freeViews_.pop_back();
        } else {
            v = new View();
            try {
                views_.push_back(v);
            } catch (...) {
                delete v;
                throw;
            }
        }
        // Counted before the handle exists, so a sweep never sees the view as free.
        v->frame.reset(src.GetFrameBuffer(), pixelTypeOf(src), offset, pitch, rowSize, height, offsetU, offsetV,
                       chromaPitch);
        static_cast<PoolBuffer*>(src.GetFrameBuffer())->addView();
        v->frame.properties = propertiesOf(src);
        PVideoFrame handle(&v->frame);
        return handle;
    }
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
    for (const auto& [key, c] : classes_)
        for (const Slot* s : c.all) n += !s->handedOut || s->buffer.ReferenceCount() == 0;
    return n;
}

} // namespace om::server
