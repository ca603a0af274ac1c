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
// Learning holds up to two frames in every cache of a graph for its first frames.
// The copies of one graph that render on other threads need not pay that again: the
// caches at the same place in every copy share what one of them has found, and a copy
// starts by passing frames through until then (a frame asked for again is produced a
// second time, once, as it is at the start of every run another thread renders).
//
// While keeping, the cache also counts how often each frame is asked for. Once two of
// the frames it dropped were asked for as often as any dropped frame was, it gives a
// frame away on that many-th request instead of holding it, so that an in-place
// filter asking last can write into it without a copy. A frame asked for after it was
// given away is produced again, and the cache stops giving frames away.
//
// Frame numbers outside the clip are clamped to its first and last frame. Errors
// raised while producing a frame are reported with the script call that built the clip.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frameserver/env/clip_ref.h"
#include "host/clip.h"

namespace om::server {

class CachedClip : public IClip {
public:
    enum class Mode { Learning, PassThrough, Keeping };
    static constexpr int capacity = 2;

    // What the caches at one place in the copies of a graph have found: Learning until
    // one of them passes frames through or keeps them.
    struct Shared {
        std::atomic<Mode> mode{Mode::Learning};
        std::int64_t frameBytes = 0; // one frame of the clip, for the memory estimate
    };

    // where: "file:line:column" of the call; function: its name; shared: the place's
    // common state; copy: this cache is in a copy of a graph that learns elsewhere.
    CachedClip(PClip child, std::string where, std::string function, std::shared_ptr<Shared> shared = nullptr,
               bool copy = false);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int n) override { return child_->GetParity(n); }
    void GetAudio(void* buf, long long start, long long count, IScriptEnvironment* env) override
    {
        child_->GetAudio(buf, start, count, env);
    }
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

    Mode mode() const { return mode_; }
    // True while this thread produces a frame for a cache that keeps it: the frame will
    // be shared, so a source may hand out one it holds itself.
    static bool producingForKeeping();
    const PClip& child() const { return child_; }

private:
    PVideoFrame produce(int n, IScriptEnvironment* env);
    void passThrough(int n);
    void keep();
    std::size_t victim(int n) const;
    void learnUses(int uses);

    struct Entry {
        int frame = -1;
        bool hit = false;
        int uses = 0; // requests served, the one that produced it included
        PVideoFrame data;
    };

    // Frames dropped with a count of uses before giving any away: one alone may be the
    // odd one at the start of a run.
    static constexpr int usesSeenBeforeGiving = 2;

    PClip child_;
    VideoInfo vi_;
    std::string where_;
    std::string function_;
    Mode mode_ = Mode::Learning;
    std::array<Entry, capacity> entries_{};
    std::array<int, 4> recent_{-1, -1, -1, -1}; // frames handed out while passing through
    int nextRecent_ = 0;
    int usesPerFrame_ = 0;  // the most requests a dropped frame had
    int usesSeen_ = 0;      // dropped frames with that many, up to usesSeenBeforeGiving
    bool giveAway_ = true;  // off for good once a frame was asked for after it went
    std::array<int, 4> givenAway_{-1, -1, -1, -1};
    int nextGivenAway_ = 0;
    std::shared_ptr<Shared> shared_;
};

} // namespace om::server
