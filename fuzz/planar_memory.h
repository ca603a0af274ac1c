#pragma once
// Frames of any planar format in plain memory, and a host over them for the
// framework's per-frame loop (renderFrame), as a binding serves a filter: source
// frames of up to three clips, new frames holding junk, writable copies for frames
// written in place. Each row is followed by padding whose bytes nothing may change.
// (The test suite's planar host does the same with test-framework checks; a fuzz
// target links no test framework.)

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/frame_loop.h"
#include "framework/param_value.h"

namespace om::fuzz {

struct MemoryFrame {
    struct Buffer {
        int width = 0, height = 0, pitch = 0; // samples, rows, bytes
        std::vector<std::uint8_t> bytes;
    };
    ClipInfo format;
    Buffer planes[3];
    const MemoryFrame* propertySource = nullptr; // for new frames: whose properties they carry

    // Padding after each row: not a multiple of any vector width.
    static constexpr int paddingBytes = 24;
    static constexpr std::uint8_t paddingByte(std::size_t i) { return static_cast<std::uint8_t>(0x5A ^ (i * 7)); }

    MemoryFrame(const ClipInfo& f, std::uint32_t junk) : format(f)
    {
        for (int p = 0; p < f.planeCount; ++p) {
            Buffer& b = planes[p];
            b.width = p == 0 ? f.width : f.width >> f.chromaShiftX;
            b.height = p == 0 ? f.height : f.height >> f.chromaShiftY;
            b.pitch = b.width * bytesPerSample() + paddingBytes;
            b.bytes.resize(static_cast<std::size_t>(b.pitch) * b.height);
            for (std::size_t i = 0; i < b.bytes.size(); ++i)
                b.bytes[i] = inPadding(b, i) ? paddingByte(i) : static_cast<std::uint8_t>(junk >> (8 * (i % 4)));
        }
    }

    int planeCount() const { return format.planeCount; }
    int bytesPerSample() const { return format.bits > 8 ? 2 : 1; }
    bool inPadding(const Buffer& b, std::size_t i) const
    {
        return static_cast<int>(i % static_cast<std::size_t>(b.pitch)) >= b.width * bytesPerSample();
    }
    std::int32_t at(int plane, int x, int y) const
    {
        const Buffer& b = planes[plane];
        const std::uint8_t* s = b.bytes.data() + static_cast<std::size_t>(y) * b.pitch + x * bytesPerSample();
        if (bytesPerSample() == 1) return *s;
        std::uint16_t v;
        std::memcpy(&v, s, 2);
        return v;
    }
    void set(int plane, int x, int y, std::int32_t v)
    {
        Buffer& b = planes[plane];
        std::uint8_t* s = b.bytes.data() + static_cast<std::size_t>(y) * b.pitch + x * bytesPerSample();
        if (bytesPerSample() == 1) {
            *s = static_cast<std::uint8_t>(v);
        } else {
            const auto u = static_cast<std::uint16_t>(v);
            std::memcpy(s, &u, 2);
        }
    }
    bool paddingIntact() const
    {
        for (int p = 0; p < planeCount(); ++p)
            for (std::size_t i = 0; i < planes[p].bytes.size(); ++i)
                if (inPadding(planes[p], i) && planes[p].bytes[i] != paddingByte(i)) return false;
        return true;
    }
    bool sameBytes(const MemoryFrame& o) const
    {
        for (int p = 0; p < planeCount(); ++p)
            if (planes[p].bytes != o.planes[p].bytes) return false;
        return true;
    }
};

using FramePtr = std::shared_ptr<MemoryFrame>;

struct MemoryHost {
    std::vector<FramePtr> clips[3];
    ClipInfo format;

    FramePtr fetch(int clip, int n)
    {
        const std::vector<FramePtr>& frames = clips[clip];
        if (frames.empty()) return nullptr;
        return frames[static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(frames.size()) - 1))];
    }
    FramePtr newFrame(const FramePtr* propertySource)
    {
        auto f = std::make_shared<MemoryFrame>(format, 0xA5C3E187u);
        f->propertySource = propertySource && *propertySource ? propertySource->get() : nullptr;
        return f;
    }
    // A copy, so that the clip's own frame stays as it was.
    void makeWritable(FramePtr& f) { f = std::make_shared<MemoryFrame>(*f); }
    FramePlanes writePlanes(const FramePtr& f) const
    {
        FramePlanes out;
        if (!f) return out;
        for (int p = 0; p < f->planeCount(); ++p) out.planes[p] = {f->planes[p].bytes.data(), f->planes[p].pitch};
        return out;
    }
    SourceFramePlanes readPlanes(const FramePtr& f) const
    {
        SourceFramePlanes out;
        if (!f) return out;
        for (int p = 0; p < f->planeCount(); ++p) out.planes[p] = {f->planes[p].bytes.data(), f->planes[p].pitch};
        return out;
    }
};

} // namespace om::fuzz
