/*
 * Generates a two-scene 8-bit 4:2:0 clip from still backgrounds and a few moving shapes. The
 * backgrounds are drawn once per frame size and shared between clips, while shapesOf computes the
 * shapes from the frame number alone. A frame is therefore a background copy with the shape list
 * drawn over it. Because the list of an earlier frame can be computed again, a held frame can also
 * be turned into another by wiping its old shapes and drawing the new ones.
 */
#include "frameserver/clips/test_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "frameserver/env/environment.h"
#include "frameserver/graph/frame_cache.h"

namespace om::server {

namespace {

// Plane indices 0, 1 and 2 in shapes and backgrounds are translated to the host's plane ids here,
// so both must keep this order.
constexpr int planeIds[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};

// A plane view for drawing: rectangles and discs are clipped to it.
struct Canvas {
    std::uint8_t* data;
    int pitch, width, height;

    void rect(int x0, int y0, int w, int h, std::uint8_t value) const
    {
        // A rectangle at x0 = -3 with w = 8 is cut to columns 0 to 4. One wholly outside gives xa
        // >= xb, which the loop condition must catch before the negative width becomes a huge
        // size_t.
        const int xa = std::max(x0, 0), xb = std::min(x0 + w, width);
        const int ya = std::max(y0, 0), yb = std::min(y0 + h, height);
        for (int y = ya; y < yb && xa < xb; ++y)
            std::memset(data + static_cast<std::ptrdiff_t>(y) * pitch + xa, value, static_cast<std::size_t>(xb - xa));
    }
    void disc(int cx, int cy, int r, std::uint8_t value) const
    {
        for (int dy = -r; dy <= r; ++dy) {
            // Each line of the disc is a one-line rectangle: for r = 5 and dy = 3, half is 4 and
            // the line is 9 samples wide. At dy = r a single sample remains.
            const int half = static_cast<int>(std::sqrt(static_cast<double>(r * r - dy * dy)));
            rect(cx - half, cy + dy, 2 * half + 1, 1, value);
        }
    }
};

// Both ends are hit exactly, and a count of 1 gives from instead of dividing by zero. Multiplying
// before dividing keeps the steps even: ramp(1, 3, 16, 235) is 16 + 219 / 2 = 125.
std::uint8_t ramp(int i, int count, int from, int to)
{
    return static_cast<std::uint8_t>(count > 1 ? from + (to - from) * i / (count - 1) : from);
}

} // namespace

TestPatternClip::TestPatternClip(int width, int height, int length)
{
    vi_.width = width;
    vi_.height = height;
    vi_.num_frames = length;
    vi_.fps_numerator = 25;
    vi_.fps_denominator = 1;
    vi_.pixel_type = VideoInfo::CS_YV12;
    // A length of 5 changes at frame 2. A length of 1 sets the change past the end, so its only
    // frame stays in the first scene.
    sceneChange_ = length >= 2 ? length / 2 : length;
    backgrounds_ = backgroundsOfSize(width, height);
}

std::shared_ptr<const TestPatternClip::Backgrounds> TestPatternClip::backgroundsOfSize(int width, int height)
{
    static std::mutex mutex;
    // Weak pointers, so the map does not keep backgrounds alive: they go with the last clip of
    // their size, and the next call sweeps out the expired entries.
    static std::map<std::pair<int, int>, std::weak_ptr<const Backgrounds>> drawn;
    // Held while drawing too, so that two threads asking for the same size do not both draw it.
    const std::lock_guard lock(mutex);
    std::erase_if(drawn, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<const Backgrounds>& slot = drawn[{width, height}];
    if (auto existing = slot.lock()) return existing;
    auto b = std::make_shared<Backgrounds>();
    drawBackground(width, height, 0, (*b)[0]);
    drawBackground(width, height, 1, (*b)[1]);
    // Stored only once both scenes are complete; if drawing throws, the slot stays empty and a
    // later call draws again.
    slot = b;
    return b;
}

void TestPatternClip::drawBackground(int width, int height, int scene, Planes& b)
{
    const int w = width, h = height, cw = w / 2, ch = h / 2;
    b.samples[0].resize(static_cast<std::size_t>(w) * h);
    b.samples[1].resize(static_cast<std::size_t>(cw) * ch);
    b.samples[2].resize(static_cast<std::size_t>(cw) * ch);
    // The rows have no padding, so each canvas has its pitch equal to its width.
    const Canvas y{b.samples[0].data(), w, w, h}, u{b.samples[1].data(), cw, cw, ch}, v{b.samples[2].data(), cw, cw, ch};

    if (scene == 0) {
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) y.data[r * w + x] = ramp(x, w, 16, 235);
        for (int r = 0; r < ch; ++r)
            for (int x = 0; x < cw; ++x) {
                u.data[r * cw + x] = ramp(x, cw, 64, 192);
                v.data[r * cw + x] = ramp(r, ch, 64, 192);
            }
        // Sharp vertical bars along the top, a fine checkerboard along the bottom.
        for (int x = 0; x < w; x += 16) y.rect(x, 0, 8, std::max(h / 8, 1), 235);
        for (int x = 8; x < w; x += 16) y.rect(x, 0, 8, std::max(h / 8, 1), 16);
        // Cells are 2 by 2 samples: moving two columns or two rows switches between 50 and 200.
        for (int r = h - h / 8; r < h; ++r)
            for (int x = 0; x < w; ++x) y.data[r * w + x] = ((x / 2 + r / 2) % 2) ? 200 : 50;
        // A flat box.
        y.rect(w / 16, h / 4, w / 4, h / 4, 128);
        // The luma box's position and size halved, for chroma at half resolution; 128 is neutral.
        u.rect(w / 32, h / 8, w / 8, h / 8, 128);
        v.rect(w / 32, h / 8, w / 8, h / 8, 128);
    } else {
        for (int r = 0; r < h; ++r) std::memset(y.data + r * w, ramp(r, h, 235, 16), static_cast<std::size_t>(w));
        for (int r = 0; r < ch; ++r) {
            std::memset(u.data + r * cw, ramp(r, ch, 160, 96), static_cast<std::size_t>(cw));
            for (int x = 0; x < cw; ++x) v.data[r * cw + x] = ramp(x, cw, 96, 160);
        }
        // A coarse checkerboard on the left, a flat dark square in the middle.
        const int cell = std::max(w / 40, 2) & ~1;
        for (int r = h / 3; r < 2 * h / 3; ++r)
            for (int x = 0; x < w / 3; ++x)
                if ((x / cell + r / cell) % 2) y.data[r * w + x] = 230;
        y.rect(w / 2 - w / 8, h / 2 - h / 6, w / 4, h / 3, 40);
        u.rect(w / 4 - w / 16, h / 4 - h / 12, w / 8, h / 6, 110);
        v.rect(w / 4 - w / 16, h / 4 - h / 12, w / 8, h / 6, 140);
    }
}

// Depends only on n and the clip's size and scene change. restoreBackground relies on this to find
// again exactly what draw put into an older frame.
TestPatternClip::Shapes TestPatternClip::shapesOf(int n) const
{
    const int scene = sceneOf(n);
    const int t = scene == 0 ? n : n - sceneChange_;
    const int w = vi_.width, h = vi_.height;
    Shapes s;
    // The list has room for six shapes, which the first scene fills; another shape there needs a
    // larger array.
    auto rect = [&](int p, int x, int y, int rw, int rh, std::uint8_t v) { s.list[static_cast<std::size_t>(s.count++)] = {p, false, x, y, rw, rh, v}; };
    auto disc = [&](int p, int x, int y, int r, std::uint8_t v) { s.list[static_cast<std::size_t>(s.count++)] = {p, true, x, y, r, 0, v}; };
    // Positions are taken modulo their span in 64 bits: 4 * t leaves int for long clips.
    const std::int64_t t64 = t;
    if (scene == 0) {
        // A light rectangle moving right, a dark disc moving down; both wrap around.
        const int rw = std::max(w / 8, 2) & ~1, rh = std::max(h / 6, 2) & ~1;
        // The rectangle's position and size are kept even so that its halved chroma copies line up
        // with it. At width 640 the span is 560: frame 100 gives (213 + 400) % 560 = 53, then 52.
        // The max keeps the modulus from being zero on tiny frames.
        const int rx = static_cast<int>((w / 3 + 4 * t64) % std::max(w - rw, 1)) & ~1, ry = (h / 2) & ~1;
        rect(0, rx, ry, rw, rh, 235);
        rect(1, rx / 2, ry / 2, rw / 2, rh / 2, 90);
        rect(2, rx / 2, ry / 2, rw / 2, rh / 2, 240);
        const int r = std::max(h / 10, 1), cx = 3 * w / 4;
        // At the start of its path the disc's top edge is at h / 8, just below the band of bars.
        const int cy = h / 8 + r + static_cast<int>((2 * t64) % std::max(h / 2, 1));
        disc(0, cx, cy, r, 24);
        disc(1, cx / 2, cy / 2, r / 2, 200);
        disc(2, cx / 2, cy / 2, r / 2, 100);
    } else {
        const int r = std::max(h / 8, 1), cy = 3 * h / 4;
        // Starts with the disc touching the right edge and jumps back there after span: at 640 by
        // 480, r is 60 and t = 10 puts the centre at 550.
        const int span = std::max(w - 2 * r, 1), cx = w - r - static_cast<int>((3 * t64) % span);
        disc(0, cx, cy, r, 220);
        disc(1, cx / 2, cy / 2, r / 2, 60);
        disc(2, cx / 2, cy / 2, r / 2, 190);
    }
    return s;
}

void TestPatternClip::copyBackground(const PVideoFrame& f, int scene) const
{
    const Planes& b = (*backgrounds_)[static_cast<std::size_t>(scene)];
    for (int p = 0; p < 3; ++p) {
        const int id = planeIds[p], pitch = f->GetPitch(id), width = f->GetRowSize(id);
        BYTE* d = f->GetWritePtr(id);
        // The frame's pitch may exceed its row size, while the background's rows follow each other
        // directly.
        for (int r = 0; r < f->GetHeight(id); ++r)
            std::memcpy(d + static_cast<std::ptrdiff_t>(r) * pitch,
                        b.samples[static_cast<std::size_t>(p)].data() + static_cast<std::size_t>(r) * width,
                        static_cast<std::size_t>(width));
    }
}

// Copies the background over every sample the shapes may have drawn: a disc never
// reaches past its centre by more than its radius.
void TestPatternClip::restoreBackground(const PVideoFrame& f, int scene, const Shapes& shapes) const
{
    const Planes& b = (*backgrounds_)[static_cast<std::size_t>(scene)];
    for (int i = 0; i < shapes.count; ++i) {
        const Shape& s = shapes.list[static_cast<std::size_t>(i)];
        const int id = planeIds[s.plane], pitch = f->GetPitch(id), width = f->GetRowSize(id), height = f->GetHeight(id);
        const int x0 = s.disc ? s.x - s.w : s.x, y0 = s.disc ? s.y - s.w : s.y;
        // Ends are exclusive, hence the extra 1 for a disc: centre 10 and radius 3 cover 7 to 13,
        // so x1 is 14. The whole enclosing square is restored, clipped in the same way as
        // Canvas::rect.
        const int x1 = s.disc ? s.x + s.w + 1 : s.x + s.w, y1 = s.disc ? s.y + s.w + 1 : s.y + s.h;
        const int xa = std::max(x0, 0), xb = std::min(x1, width), ya = std::max(y0, 0), yb = std::min(y1, height);
        BYTE* d = f->GetWritePtr(id);
        const std::uint8_t* src = b.samples[static_cast<std::size_t>(s.plane)].data();
        for (int y = ya; y < yb && xa < xb; ++y)
            std::memcpy(d + static_cast<std::ptrdiff_t>(y) * pitch + xa, src + static_cast<std::size_t>(y) * width + xa,
                        static_cast<std::size_t>(xb - xa));
    }
}

void TestPatternClip::draw(const PVideoFrame& f, const Shapes& shapes)
{
    for (int i = 0; i < shapes.count; ++i) {
        const Shape& s = shapes.list[static_cast<std::size_t>(i)];
        const int id = planeIds[s.plane];
        const Canvas c{f->GetWritePtr(id), f->GetPitch(id), f->GetRowSize(id), f->GetHeight(id)};
        if (s.disc) c.disc(s.x, s.y, s.w, s.value);
        else c.rect(s.x, s.y, s.w, s.h, s.value);
    }
}

// A held frame nobody else references, redrawn as frame n; null when all are in use.
PVideoFrame TestPatternClip::redrawHeld(int n, IScriptEnvironment* env)
{
    const int scene = sceneOf(n);
    for (Held& h : held_) {
        if (!h.frame->IsWritable()) continue;
        // Within a scene only the old shapes differ from the background; across the scene change
        // the whole background does.
        if (sceneOf(h.n) == scene) restoreBackground(h.frame, scene, shapesOf(h.n));
        else copyBackground(h.frame, scene);
        draw(h.frame, shapesOf(n));
        // Must follow the restoring above, which needs the old number, and must match what was
        // drawn, or the next redraw would wipe the wrong places.
        h.n = n;
        return h.frame;
    }
    // The null sends GetFrame on to make a frame that is not held.
    if (held_.size() >= maxHeld) return nullptr;
    PVideoFrame f = newFrameToOverwrite(env, vi_);
    copyBackground(f, scene);
    draw(f, shapesOf(n));
    // The list and the caller now share the frame, so it cannot be redrawn until the other
    // references are gone.
    held_.push_back({f, n});
    return f;
}

PVideoFrame TestPatternClip::GetFrame(int n, IScriptEnvironment* env)
{
    n = std::clamp(n, 0, vi_.num_frames - 1);
    // A held frame is shared with this clip and so is not writable for its receiver. Other callers
    // get a frame of which this clip keeps no reference.
    if (CachedClip::producingForKeeping())
        if (PVideoFrame f = redrawHeld(n, env)) return f;
    PVideoFrame f = newFrameToOverwrite(env, vi_);
    copyBackground(f, sceneOf(n));
    draw(f, shapesOf(n));
    return f;
}

} // namespace om::server
