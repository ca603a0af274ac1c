/*
 * Supplies the benchmarks with reproducible planes and frames, registers each benchmark once per
 * size, and holds the rows of the summary table. fillContent writes the sample patterns, both for
 * standalone PlaneBuffer planes and for the pool frames of makeFrame. framesFor turns a filter's
 * frame layout into frames, and runPlaneLoop resolves them to plane pointers and times the filter
 * on them. The row list is the only state shared between calls: compare appends to it, comparisons
 * reads it.
 */
#include "bench/bench_support.h"

#include "kernels/cpu_features.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "frameserver/env/frame_pool.h"
#include "frameserver/clips/memory_clip.h"

namespace om::bench {

// Uses raw generator output and no library distribution, so one seed gives the same bytes with
// every standard library. Only width samples per row are written; the padding stays as it was.
void fillContent(std::uint8_t* data, int pitch, int width, int height, Content content, std::uint32_t seed)
{
    std::mt19937 random(seed);
    switch (content) {
    case Content::Random:
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) data[static_cast<std::ptrdiff_t>(y) * pitch + x] = random() & 0xFF;
        break;
    case Content::Mask: {
        // Blobs: a coarse random grid of cells, each cell 0 or 255, with jittered edges.
        constexpr int cell = 24;
        // The jitter below adds up to 2 to a coordinate, which can reach one cell past the last
        // partial one. Width 47 gives 3 cells, and the largest jx, 48, falls in cell 2.
        const int cellsX = width / cell + 2;
        const int cellsY = height / cell + 2;
        std::vector<std::uint8_t> cells(static_cast<std::size_t>(cellsX) * cellsY);
        for (std::uint8_t& c : cells) c = (random() % 3 == 0) ? 255 : 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int jx = x + static_cast<int>(random() % 3);
                const int jy = y + static_cast<int>(random() % 3);
                data[static_cast<std::ptrdiff_t>(y) * pitch + x] =
                    cells[static_cast<std::size_t>(jy / cell) * cellsX + jx / cell];
            }
        break;
    }
    case Content::Smooth:
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // A ramp of 0 to 255 across plus one of 0 to 127 down, halved: the last sample of
                // 1920x1080 gets (255 + 127) / 2 = 191. The width and height tests avoid dividing
                // by zero.
                const int base = (x * 255 / (width > 1 ? width - 1 : 1) + y * 128 / (height > 1 ? height : 1)) / 2;
                const int noise = static_cast<int>(random() % 9) - 4;
                // At the top left base is 0 and noise can be -4, so without the clamp the byte
                // would wrap to 252.
                const int v = base + noise;
                data[static_cast<std::ptrdiff_t>(y) * pitch + x] =
                    static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        break;
    }
}

void PlaneBuffer::Free::operator()(std::uint8_t* p) const
{
    // Memory from aligned_alloc has to go back through free, not delete.
    std::free(p);
}

PlaneBuffer::PlaneBuffer(int width, int height, Content content, std::uint32_t seed)
    : width_(width), height_(height), pitch_((width + server::frameAlignment - 1) / server::frameAlignment *
                                             server::frameAlignment)
{
    // The pitch is a multiple of the alignment (720 becomes 768 at 64), so the size is one too, as
    // aligned_alloc expects. A height of 0 still gets one row.
    const std::size_t size = static_cast<std::size_t>(pitch_) * (height > 0 ? height : 1);
    auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(server::frameAlignment, size));
    if (!p) throw std::bad_alloc();
    // Owned before fill runs, so an exception there does not leak the block.
    data_.reset(p);
    // The padding holds something too, so that no variant benefits from zero pages.
    std::memset(p, 0x80, size);
    fill(content, seed);
}

#if defined(OMBREL_HAVE_OPENCV)
cv::Mat matOf(const PVideoFrame& frame, int p)
{
    static constexpr int ids[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
    const int id = ids[p];
    return cv::Mat(frame->GetHeight(id), frame->GetRowSize(id), CV_8UC1, frame->GetWritePtr(id),
                   static_cast<std::size_t>(frame->GetPitch(id)));
}
#endif

int registerAtSizes(const std::string& name, std::span<const PlaneSize> sizes, SizedBody body)
{
    int count = 0;
    for (const PlaneSize& size : sizes) {
        // The lambda holds copies of body and size because it runs long after this call has
        // returned.
        benchmark::RegisterBenchmark((name + "/" + size.label).c_str(),
                                     [body, size](benchmark::State& state) { body(state, size); });
        ++count;
    }
    return count;
}

namespace {

std::vector<Comparison>& rows()
{
    // A local static is built on first use, so compare works from another file's namespace-scope
    // initialiser, whatever the initialisation order.
    static std::vector<Comparison> list;
    return list;
}

} // namespace

bool compare(Comparison row)
{
    rows().push_back(std::move(row));
    return true;
}

const std::vector<Comparison>& comparisons()
{
    return rows();
}

CpuFlags CpuVariant::flags() const
{
    CpuFlags f = 0;
    if (mmx) f |= CpuMmx;
    if (isse) f |= CpuIsse;
    if (sse2) f |= CpuSse2;
    if (d3now) f |= Cpu3dnow | Cpu3dnowExt;
    return f;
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

PVideoFrame makeFrame(server::Environment& env, PlaneSize size, Content content, std::uint32_t seed)
{
    PVideoFrame f = env.NewVideoFrame(yv12Info(size.width, size.height));
    static constexpr int ids[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
    for (int p = 0; p < 3; ++p) {
        const int id = ids[p];
        // Gives each plane its own seed without overlap between frames: seed 1 uses 3, 4 and 5,
        // seed 2 uses 6, 7 and 8.
        fillContent(f->GetWritePtr(id), f->GetPitch(id), f->GetRowSize(id), f->GetHeight(id), content,
                    seed * 3 + static_cast<std::uint32_t>(p));
    }
    return f;
}

PClip clipOf(const PVideoFrame& frame, PlaneSize size)
{
    return PClip(new server::MemoryClip(yv12Info(size.width, size.height), {frame}));
}

void runPlaneLoop(benchmark::State& state, Filter& filter, const FrameArguments& frames, PlaneSize size)
{
    const FramePlanes dst = om::detail::writePlanes(frames.dst);
    if (!dst.planes[0].pointer) {
        state.SkipWithError("the destination frame is not writable (another reference holds it)");
        return;
    }
    // Plane pointers are resolved once, before the loop, so the timing covers processPlanes alone.
    const SourceFramePlanes s1 = om::detail::readPlanes(frames.src1);
    const SourceFramePlanes s2 = om::detail::readPlanes(frames.src2);
    const SourceFramePlanes s3 = om::detail::readPlanes(frames.src3);
    for (auto _ : state) {
        filter.processPlanes(dst, s1, s2, s3);
        benchmark::ClobberMemory();
    }
    setSampleRate(state, frameSamples(size));
}

void labelPick(benchmark::State& state, const Filter& filter, const PVideoFrame&)
{
    state.SetLabel(std::string("up to ") + nameOf(cpu::limit(filter.instructionSetCap())));
}

FrameArguments framesFor(server::Environment& env, const FrameLayout& layout, PlaneSize size,
                         std::span<const Content> clipContents)
{
    auto contentOf = [&](int clip) {
        return clip < static_cast<int>(clipContents.size()) ? clipContents[static_cast<std::size_t>(clip)]
                                                            : Content::Random;
    };
    auto frameOf = [&](const FrameSlot& slot) {
        // Clip 0 gets seed 1 at offset 0 and seed 101 at another offset.
        const std::uint32_t seed = static_cast<std::uint32_t>(slot.clipIndex + 1 + 100 * (slot.frameOffset != 0));
        return makeFrame(env, size, contentOf(slot.clipIndex), seed);
    };
    PVideoFrame frames[4];
    for (int s = 0; s < 4; ++s) {
        const FrameSlot& slot = layout.slots[s];
        switch (slot.role) {
        case SlotRole::Source:
        case SlotRole::InPlace: frames[s] = frameOf(slot); break;
        case SlotRole::NewFrame: frames[s] = env.NewVideoFrame(yv12Info(size.width, size.height)); break;
        case SlotRole::Empty: break;
        }
    }
    // Slot 0 is the destination. The local references end on return, leaving the caller's as the
    // only one to each frame made here.
    return {frames[0], frames[1], frames[2], frames[3]};
}

} // namespace om::bench
