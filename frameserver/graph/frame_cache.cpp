#include "frameserver/graph/frame_cache.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "frameserver/env/errors.h"
#include "host/error.h"

namespace om::server {

namespace {
thread_local bool producingKept = false;
}

bool CachedClip::producingForKeeping() { return producingKept; }

CachedClip::CachedClip(PClip child, std::string where, std::string function, std::shared_ptr<Shared> shared,
                       bool copy)
    : child_(std::move(child)), vi_(child_->GetVideoInfo()), where_(std::move(where)), function_(std::move(function)),
      shared_(std::move(shared))
{
    if (copy && shared_)
        mode_ = shared_->mode.load(std::memory_order_relaxed) == Mode::Keeping ? Mode::Keeping : Mode::PassThrough;
}

// Stops holding frames; n is the frame being handed out, or -1.
void CachedClip::passThrough(int n)
{
    mode_ = Mode::PassThrough;
    recent_.fill(-1);
    nextRecent_ = 0;
    for (Entry& e : entries_) {
        if (e.data && e.frame != n) recent_[static_cast<std::size_t>(nextRecent_++)] = e.frame;
        e = Entry{};
    }
    if (n >= 0) recent_[static_cast<std::size_t>(nextRecent_++)] = n;
    nextRecent_ %= static_cast<int>(recent_.size());
}

// The entry to replace for frame n: a free one, else the frame farthest from n. After
// a jump (a thread starting its next run at s asks for s, then s - 1, then s + 1 and s)
// the oldest entry would be s, which is wanted again next.
std::size_t CachedClip::victim(int n) const
{
    std::size_t best = 0;
    long long farthest = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].data) return i;
        const long long d = std::llabs(static_cast<long long>(entries_[i].frame) - n);
        if (d > farthest) {
            farthest = d;
            best = i;
        }
    }
    return best;
}

void CachedClip::learnUses(int uses)
{
    if (uses > usesPerFrame_) {
        usesPerFrame_ = uses;
        usesSeen_ = 1;
    } else if (uses == usesPerFrame_ && usesSeen_ < usesSeenBeforeGiving) {
        ++usesSeen_;
    }
}

void CachedClip::keep()
{
    mode_ = Mode::Keeping;
    if (shared_) shared_->mode.store(Mode::Keeping, std::memory_order_relaxed);
}

PVideoFrame CachedClip::produce(int n, IScriptEnvironment* env)
{
    struct KeptScope {
        bool previous = producingKept;
        ~KeptScope() { producingKept = previous; }
    } kept;
    producingKept = mode_ == Mode::Keeping;
    try {
        return child_->GetFrame(n, env);
    } catch (const FrameError&) {
        throw; // already names the call where it happened
    } catch (const EndOfStream&) {
        throw;
    } catch (const AvisynthError& e) {
        throw FrameError(atCallSite(where_, function_, e.msg));
    } catch (const std::bad_alloc&) {
        throw FrameError(atCallSite(where_, function_, "frame " + std::to_string(n) + ": out of memory"));
    } catch (const std::exception& e) {
        throw FrameError(atCallSite(where_, function_, e.what()));
    }
}

PVideoFrame CachedClip::GetFrame(int n, IScriptEnvironment* env)
{
    if (vi_.num_frames > 0) n = std::clamp(n, 0, vi_.num_frames - 1);

    // Follow what a cache at the same place in another copy of the graph found.
    if (shared_ && mode_ != Mode::Keeping) {
        const Mode found = shared_->mode.load(std::memory_order_relaxed);
        if (found == Mode::Keeping) mode_ = Mode::Keeping;
        else if (found == Mode::PassThrough && mode_ == Mode::Learning) passThrough(-1);
    }

    if (mode_ == Mode::PassThrough) {
        if (std::find(recent_.begin(), recent_.end(), n) == recent_.end()) {
            recent_[static_cast<std::size_t>(nextRecent_)] = n;
            nextRecent_ = (nextRecent_ + 1) % static_cast<int>(recent_.size());
            return produce(n, env);
        }
        // Asked again for a frame given away: from now on keep frames.
        keep();
    } else {
        for (Entry& e : entries_) {
            if (e.data && e.frame == n) {
                e.hit = true;
                keep();
                if (++e.uses != usesPerFrame_ || !giveAway_ || usesSeen_ < usesSeenBeforeGiving) return e.data;
                // Its last request as far as the cache can tell: let it go.
                learnUses(e.uses);
                givenAway_[static_cast<std::size_t>(nextGivenAway_)] = n;
                nextGivenAway_ = (nextGivenAway_ + 1) % static_cast<int>(givenAway_.size());
                PVideoFrame out = std::move(e.data);
                e = Entry{};
                return out;
            }
        }
        if (std::find(givenAway_.begin(), givenAway_.end(), n) != givenAway_.end()) giveAway_ = false;
    }

    PVideoFrame frame = produce(n, env);
    Entry& slot = entries_[victim(n)];
    if (mode_ == Mode::Learning && slot.data && !slot.hit) {
        // A frame left unused: requests do not repeat, so stop holding frames.
        passThrough(n);
        if (shared_) {
            Mode expected = Mode::Learning;
            shared_->mode.compare_exchange_strong(expected, Mode::PassThrough, std::memory_order_relaxed);
        }
        return frame;
    }
    if (slot.data) learnUses(slot.uses);
    slot = Entry{n, false, 1, frame};
    return frame;
}

} // namespace om::server
