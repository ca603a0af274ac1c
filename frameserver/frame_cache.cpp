/*
 * Passes frame requests to a child clip and decides from their pattern whether to hold the
 * results. An unused entry about to be replaced turns Learning into PassThrough; a repeat seen in
 * either mode leads to Keeping, which is final. GetFrame changes this state without a lock, so
 * calls on one object must not overlap.
 */
#include "frameserver/frame_cache.h"

#include <algorithm>
#include <new>

#include "frameserver/errors.h"

namespace om::host {

// vi_ can read child_ because child_ is declared, and so initialized, first.
CachedClip::CachedClip(PClip child, std::string where, std::string function, std::optional<FillRule> fill)
    : child_(std::move(child)), vi_(child_->GetVideoInfo()), where_(std::move(where)), function_(std::move(function)),
      fill_(fill)
{
}

PVideoFrame CachedClip::produce(int n, IScriptEnvironment* env)
{
    const FillRuleScope scope(fill_ ? &*fill_ : nullptr);
    try {
        return child_->GetFrame(n, env);
    } catch (const FrameError&) {
        throw; // already names the call where it happened
    } catch (const EndOfStream&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw FrameError(atCallSite(where_, function_, "frame " + std::to_string(n) + ": out of memory"));
    } catch (const std::exception& e) {
        throw FrameError(atCallSite(where_, function_, e.what()));
    }
}

PVideoFrame CachedClip::GetFrame(int n, IScriptEnvironment* env)
{
    if (vi_.num_frames > 0) n = std::clamp(n, 0, vi_.num_frames - 1);

    if (mode_ == Mode::PassThrough) {
        // A ring of four numbers: a repeat goes unnoticed once four other frames have been
        // produced in between.
        if (std::find(recent_.begin(), recent_.end(), n) == recent_.end()) {
            recent_[static_cast<std::size_t>(nextRecent_)] = n;
            nextRecent_ = (nextRecent_ + 1) % static_cast<int>(recent_.size());
            return produce(n, env);
        }
        // Asked again for a frame given away: from now on keep frames.
        mode_ = Mode::Keeping;
    } else {
        for (Entry& e : entries_) {
            if (e.data && e.frame == n) {
                e.hit = true;
                mode_ = Mode::Keeping;
                return e.data;
            }
        }
    }

    // After PassThrough the entries are empty, so the repeated frame is produced once more before
    // it is kept.
    PVideoFrame frame = produce(n, env);
    Entry& slot = entries_[static_cast<std::size_t>(nextSlot_)];
    // Requests 0, 1, 2 end here: 2 would replace 0, which had no hit. With 0, 1, 0 the repeat is a
    // hit and the mode is already Keeping.
    if (mode_ == Mode::Learning && slot.data && !slot.hit) {
        // A frame left unused: requests do not repeat, so stop holding frames.
        mode_ = Mode::PassThrough;
        for (Entry& e : entries_) e = Entry{};
        recent_.fill(-1);
        // Remembers n, so that an immediate second request for it counts as a repeat.
        recent_[0] = n;
        nextRecent_ = 1;
        return frame;
    }
    slot = Entry{n, false, frame};
    nextSlot_ = (nextSlot_ + 1) % capacity;
    return frame;
}

} // namespace om::host
