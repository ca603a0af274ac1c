#pragma once
// TestPattern: a generated clip in which every mask filter finds something to do.
//
// The first half of the clip (scene 1) has a horizontal luma gradient, a band of
// sharp vertical bars at the top, a fine checkerboard at the bottom, a flat grey box,
// a light rectangle moving right by 4 pixels a frame and a dark disc moving down by
// 2 lines a frame. From the middle frame on (scene 2) everything changes: a vertical
// gradient, a large checkerboard, a flat dark square and a light disc moving left.
// Chroma carries its own gradients and tints the moving shapes.
//
// For a cache that keeps its frames (they are shared, so nobody writes into them) the
// clip holds a few frames itself and makes the next one by redrawing only where the
// shapes were and are, instead of copying the whole background again.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/clip.h"

namespace om::server {

class TestPatternClip : public IClip {
public:
    // The size must pass checkFrameSize; length >= 1.
    TestPatternClip(int width, int height, int length);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int) override { return false; }
    void GetAudio(void*, long long, long long, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

    // The first frame of the second scene.
    int sceneChange() const { return sceneChange_; }

private:
    // A rectangle (x, y, w, h) or a disc (centre x, y, radius w) of one plane.
    struct Shape {
        int plane;
        bool disc;
        int x, y, w, h;
        std::uint8_t value;
    };
    struct Shapes {
        std::array<Shape, 6> list;
        int count = 0;
    };
    struct Held {
        PVideoFrame frame;
        int n;
    };
    // Frames held for redrawing; enough for the frames a cache keeps and one more.
    static constexpr std::size_t maxHeld = 4;

    int sceneOf(int n) const { return n >= sceneChange_ ? 1 : 0; }
    Shapes shapesOf(int n) const;
    void copyBackground(const PVideoFrame& f, int scene) const;
    void restoreBackground(const PVideoFrame& f, int scene, const Shapes& shapes) const;
    static void draw(const PVideoFrame& f, const Shapes& shapes);
    PVideoFrame redrawHeld(int n, IScriptEnvironment* env);

    struct Planes {
        std::array<std::vector<std::uint8_t>, 3> samples; // unpadded rows
    };
    using Backgrounds = std::array<Planes, 2>;
    static void drawBackground(int width, int height, int scene, Planes& b);
    static std::shared_ptr<const Backgrounds> backgroundsOfSize(int width, int height);

    VideoInfo vi_;
    int sceneChange_;
    // The still parts of each scene, drawn once and shared by the clips of one size
    // (every thread's copy of a script has its own clip).
    std::shared_ptr<const Backgrounds> backgrounds_;
    std::vector<Held> held_;
};

} // namespace om::server
