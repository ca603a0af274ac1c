#pragma once
// A small cache in front of every clip a script builds.
//
// It serves repeated requests (a filter that reads frame n - 1 after n) without
// producing a frame twice, but a cached frame is also a second reference, which makes
// an in-place filter copy the frame before writing. So the cache learns from the
// requests it sees: while nobody asks for a frame twice it keeps nothing, and the
// frames it hands out stay writable; as soon as a frame is asked for again it keeps
// the last few frames for good.
//
// Frame numbers outside the clip are clamped to its first and last frame. Errors
// raised while producing a frame are reported with the script call that built the clip.

#include <array>
#include <optional>
#include <string>

#include "frameserver/new_frame_fill.h"
#include "host/clip.h"

namespace om::host {

class CachedClip : public IClip {
public:
    enum class Mode { Learning, PassThrough, Keeping };
    static constexpr int capacity = 2;

    // where: "file:line:column" of the call; function: its name; fill: which planes
    // of the new frames it asks for it leaves unwritten, when that is known.
    CachedClip(PClip child, std::string where, std::string function, std::optional<FillRule> fill = std::nullopt);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int n) override { return child_->GetParity(n); }
    void GetAudio(void* buf, std::int64_t start, std::int64_t count, IScriptEnvironment* env) override
    {
        child_->GetAudio(buf, start, count, env);
    }
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

    Mode mode() const { return mode_; }
    const PClip& child() const { return child_; }

private:
    PVideoFrame produce(int n, IScriptEnvironment* env);

    struct Entry {
        int frame = -1;
        bool hit = false;
        PVideoFrame data;
    };

    PClip child_;
    VideoInfo vi_;
    std::string where_;
    std::string function_;
    std::optional<FillRule> fill_;
    Mode mode_ = Mode::Learning;
    std::array<Entry, capacity> entries_{};
    int nextSlot_ = 0; // first in, first out: n - 1 must outlive n's arrival
    std::array<int, 4> recent_{-1, -1, -1, -1}; // frames handed out while passing through
    int nextRecent_ = 0;
};

} // namespace om::host
