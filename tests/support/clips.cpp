/*
 * Converts between tightly packed 8-bit plane images and the pitched YV12 frames of the in-process
 * environment, and wraps such frames in memory clips. Sample functions are turned into planes,
 * planes into a frame and frames into a clip, so makeClip and both forms of makeFrame end in the
 * same plane-by-plane copy. Planes are numbered 0, 1, 2 throughout and translated to the host's
 * plane flags through one table. Chroma made from a sample function is half the luma size in both
 * directions.
 */
#include "tests/support/clips.h"

#include <cstring>
#include <random>

namespace om::test {

namespace {
constexpr int planeIds[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
}

PlaneImage planeOf(const PVideoFrame& frame, int plane)
{
    // The index is used unchecked, so it must be 0, 1 or 2.
    const int id = planeIds[plane];
    PlaneImage out{frame->GetRowSize(id), frame->GetHeight(id), {}};
    out.samples.resize(static_cast<std::size_t>(out.width) * out.height);
    // Rows are copied singly because the frame's pitch may exceed its row size, while the image
    // has no gap between rows.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.samples.data() + static_cast<std::size_t>(y) * out.width,
                    frame->GetReadPtr(id) + static_cast<std::ptrdiff_t>(y) * frame->GetPitch(id),
                    static_cast<std::size_t>(out.width));
    return out;
}

PlaneImage makePlane(int width, int height, const std::function<std::uint8_t(int, int)>& sample)
{
    PlaneImage p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.at(x, y) = sample(x, y);
    return p;
}

PlaneImage randomPlane(int width, int height, std::uint32_t seed)
{
    // Row by row, one draw per sample; the sweeps make thousands of these.
    std::mt19937 rng(seed);
    PlaneImage p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    // Keeps the low 8 bits of each draw; the order is plain row-major, so 4x2 and 8x1 planes of
    // one seed hold the same eight samples.
    for (std::uint8_t& s : p.samples) s = static_cast<std::uint8_t>(rng());
    return p;
}

VideoInfo yv12Info(int width, int height, int frames)
{
    VideoInfo vi;
    vi.width = width;
    vi.height = height;
    vi.num_frames = frames;
    vi.pixel_type = VideoInfo::CS_YV12;
    return vi;
}

PVideoFrame makeFrame(server::Environment& env, const PlaneImage& y, const PlaneImage& u, const PlaneImage& v)
{
    PVideoFrame f = env.NewVideoFrame(yv12Info(y.width, y.height));
    const PlaneImage* planes[3] = {&y, &u, &v};
    for (int p = 0; p < 3; ++p) {
        const int id = planeIds[p];
        // The image's own size drives the copy: for 16x8 luma both chroma images must be 8x4, or
        // rows would run outside the frame's plane or leave part of it unwritten.
        for (int r = 0; r < planes[p]->height; ++r)
            std::memcpy(f->GetWritePtr(id) + static_cast<std::ptrdiff_t>(r) * f->GetPitch(id),
                        planes[p]->samples.data() + static_cast<std::size_t>(r) * planes[p]->width,
                        static_cast<std::size_t>(planes[p]->width));
    }
    return f;
}

PVideoFrame makeFrame(server::Environment& env, int width, int height,
                      const std::function<std::uint8_t(int, int, int)>& sample)
{
    return makeFrame(env, makePlane(width, height, [&](int x, int y) { return sample(0, x, y); }),
                     makePlane(width / 2, height / 2, [&](int x, int y) { return sample(1, x, y); }),
                     makePlane(width / 2, height / 2, [&](int x, int y) { return sample(2, x, y); }));
}

Ref<server::MemoryClip> makeClip(server::Environment& env, int width, int height, int frames,
                               const std::function<std::uint8_t(int, int, int, int)>& sample)
{
    std::vector<PVideoFrame> list;
    for (int n = 0; n < frames; ++n)
        list.push_back(makeFrame(env, width, height, [&](int p, int x, int y) { return sample(n, p, x, y); }));
    return clipOfFrames(width, height, std::move(list));
}

Ref<server::MemoryClip> clipOfFrames(int width, int height, std::vector<PVideoFrame> frames)
{
    // Counted before the vector is moved from, since argument evaluation order is unspecified.
    const int count = static_cast<int>(frames.size());
    return Ref<server::MemoryClip>(new server::MemoryClip(yv12Info(width, height, count), std::move(frames)));
}

PVideoFrame frameOf(const AVSValue& clip, int n, server::Environment& env)
{
    return clip.AsClip()->GetFrame(n, &env);
}

} // namespace om::test
