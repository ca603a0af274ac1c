#pragma once
// Frames of any planar format in memory, and a host over them for the framework's
// per-frame loop (renderFrame), so that a filter's plane loop runs at formats the
// in-process 2.5 host cannot make (deeper samples, other subsampling, greyscale, RGB).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/frame_loop.h"
#include "framework/parameters.h"

namespace om::test {

// A format as the framework describes it, with a name for messages.
struct Format {
    const char* name;
    ClipInfo clip; // width, height and frame count are set by the caller
};

// 8-bit 4:2:0, 10-bit 4:2:2, 12-bit 4:4:4, 8-bit 4:1:1, 14-bit 4:2:0, 16-bit
// greyscale, 16-bit planar RGB: one of each subsampling, plane count and sample size.
std::vector<Format> planarFormats();
ClipInfo formatOf(int bits, int shiftX, int shiftY, int planeCount = 3, bool rgb = false);

// One frame: its planes (as many as the format has) with rows wider than the samples
// (pitch beyond the row), whose padding holds a pattern that nothing may change.
struct PlanarFrame {
    struct PlaneBuffer {
        int width = 0, height = 0, pitch = 0; // samples, rows, bytes
        std::vector<std::uint8_t> bytes;
    };
    ClipInfo format;
    PlaneBuffer planes[3];
    int copiesMade = 0; // writable copies made from this frame (in-place layouts)

    PlanarFrame(const ClipInfo& format, std::uint32_t fillBytes);
    int planeCount() const { return format.planeCount; }
    int bytesPerSample() const { return format.bits > 8 ? 2 : 1; }
    std::int32_t at(int plane, int x, int y) const;
    void set(int plane, int x, int y, std::int32_t v);
    // Every sample from f(plane, x, y).
    void fill(const std::function<std::int32_t(int plane, int x, int y)>& f);
    // Whether every padding byte still holds the pattern written at construction.
    bool paddingIntact() const;
};

using FramePtr = std::shared_ptr<PlanarFrame>;

// A clip of frames, samples from f(frame, plane, x, y).
std::vector<FramePtr> planarClip(const ClipInfo& format, int frames,
                                 const std::function<std::int32_t(int n, int plane, int x, int y)>& f);

// The host renderFrame asks for: source frames from up to three clips (frame numbers
// clamped into the clip), new frames full of junk, and writable copies for frames
// written in place, so that sources stay as they were.
struct PlanarHost {
    std::vector<FramePtr> clips[3];
    ClipInfo format;
    int newFrames = 0;
    const PlanarFrame* lastPropertySource = nullptr;

    FramePtr fetch(int clip, int n);
    FramePtr newFrame(const FramePtr* propertySource);
    void makeWritable(FramePtr& f);
    FramePlanes writePlanes(const FramePtr& f) const;
    SourceFramePlanes readPlanes(const FramePtr& f) const;
};

// Bound arguments for a filter's signature: the clip arguments described by `clip`,
// and named arguments placed where the signature has them (a name the signature
// lacks fails the test).
Parameters bindFor(const Signature& signature, const ClipInfo& clip,
                   const std::vector<std::pair<std::string, Argument>>& named = {});

// Builds F from the parameters, adapts its modes to its layout and renders frame n.
template <class F>
FramePtr render(const Parameters& p, PlanarHost& host, int n = 0)
{
    F filter(p);
    adaptModesToLayout(filter);
    return renderFrame(filter, host, n);
}

} // namespace om::test
