#pragma once
// What the fuzz targets share: reading choices from the input bytes, clips of
// generated frames, and a check that aborts (so that the fuzzer keeps the input).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frameserver/env/environment.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/clips/memory_clip.h"
#include "host/clip.h"

namespace om::fuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
    std::abort();
}

inline void require(bool condition, const char* what, const std::string& detail = "")
{
    if (!condition) fail(what, detail);
}

// Choices taken from the front of the input; past its end every choice is 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A value in lo..hi.
    int range(int lo, int hi)
    {
        const unsigned span = static_cast<unsigned>(hi - lo) + 1;
        const unsigned v = span > 256 ? static_cast<unsigned>(byte()) << 8 | byte() : byte();
        return lo + static_cast<int>(v % span);
    }
    std::int32_t int32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return static_cast<std::int32_t>(v);
    }
    // Text up to the next '\n' (or the end), without it.
    std::string line()
    {
        std::string out;
        while (at_ < size_ && data_[at_] != '\n') out.push_back(static_cast<char>(data_[at_++]));
        if (at_ < size_) ++at_;
        return out;
    }
    std::string rest()
    {
        std::string out(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
        at_ = size_;
        return out;
    }
    bool empty() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

inline VideoInfo yv12(int width, int height, int frames)
{
    VideoInfo vi;
    vi.width = width;
    vi.height = height;
    vi.num_frames = frames;
    vi.pixel_type = VideoInfo::CS_YV12;
    return vi;
}

// A clip whose samples follow from the seed (a cheap generator: every sample value
// occurs, and neighbouring samples differ).
inline PClip makeClip(server::Environment& env, int width, int height, int frames, std::uint32_t seed)
{
    static constexpr int ids[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
    std::vector<PVideoFrame> list;
    std::uint32_t state = seed * 2654435761u + 1;
    for (int n = 0; n < frames; ++n) {
        PVideoFrame f = env.NewVideoFrame(yv12(width, height, frames));
        for (int id : ids) {
            BYTE* p = f->GetWritePtr(id);
            for (int y = 0; y < f->GetHeight(id); ++y)
                for (int x = 0; x < f->GetRowSize(id); ++x) {
                    state = state * 1103515245u + 12345u;
                    p[static_cast<std::ptrdiff_t>(y) * f->GetPitch(id) + x] = static_cast<BYTE>(state >> 23);
                }
        }
        list.push_back(f);
    }
    return PClip(new server::MemoryClip(yv12(width, height, frames), std::move(list)));
}

// Every sample of the three planes, row by row.
inline std::vector<std::uint8_t> samplesOf(const PVideoFrame& f)
{
    std::vector<std::uint8_t> out;
    for (int k = 0; k < server::planeCountOf(*f); ++k) {
        const server::Plane p = server::readablePlane(*f, k);
        for (int y = 0; y < p.height; ++y) {
            const BYTE* row = p.data + static_cast<std::ptrdiff_t>(y) * p.pitch;
            out.insert(out.end(), row, row + p.rowBytes);
        }
    }
    return out;
}

} // namespace om::fuzz
