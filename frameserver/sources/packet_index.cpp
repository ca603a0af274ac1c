#include "frameserver/sources/packet_index.h"

#include <algorithm>

namespace om::server {

bool PacketIndex::numberByTimes()
{
    std::vector<std::int64_t> times;
    std::int64_t lastDts = noTime;
    for (const PacketEntry& p : packets_) {
        // A decoding time that goes back is a timestamp restart (files joined end to
        // end): presentation times no longer order the pictures.
        if (p.dts != noTime) {
            if (lastDts != noTime && p.dts < lastDts) return false;
            lastDts = p.dts;
        }
        if (p.frame < 0) continue;
        // A missing presentation time is often filled from the decoding time, which in a
        // reordered stream is another picture's; better to learn the order than guess it.
        if (p.pts == noTime) return false;
        times.push_back(p.pts);
    }
    std::sort(times.begin(), times.end());
    if (std::adjacent_find(times.begin(), times.end()) != times.end()) return false;
    for (PacketEntry& p : packets_)
        if (p.frame >= 0) p.frame = static_cast<int>(std::lower_bound(times.begin(), times.end(), p.pts) - times.begin());
    assignFrames();
    return true;
}

void PacketIndex::numberInStoredOrder()
{
    int n = 0;
    for (PacketEntry& p : packets_)
        if (p.frame >= 0) p.frame = n++;
    assignFrames();
}

void PacketIndex::numberInOrder(const std::vector<int>& shown)
{
    for (PacketEntry& p : packets_) p.frame = -1;
    int n = 0;
    for (const int i : shown) packets_[static_cast<std::size_t>(i)].frame = n++;
    assignFrames();
}

void PacketIndex::assignFrames()
{
    int frames = 0;
    for (const PacketEntry& p : packets_) frames += p.frame >= 0;
    packetOfFrame_.assign(static_cast<std::size_t>(frames), -1);
    for (std::size_t i = 0; i < packets_.size(); ++i)
        if (packets_[i].frame >= 0) packetOfFrame_[static_cast<std::size_t>(packets_[i].frame)] = static_cast<int>(i);
}

void PacketIndex::finish()
{
    atPos_.clear();
    atTime_.clear();
    seekableByTime_ = true;
    std::int64_t last = noTime;
    for (std::size_t i = 0; i < packets_.size(); ++i) {
        const PacketEntry& p = packets_[i];
        if (p.pos >= 0) atPos_.emplace_back(p.pos, static_cast<int>(i));
        const std::int64_t t = seekTime(p);
        if (t == noTime) {
            if (p.key) seekableByTime_ = false;
            continue;
        }
        if (last != noTime && t <= last) seekableByTime_ = false;
        last = t;
        if (seekableByTime_) atTime_.emplace_back(t, static_cast<int>(i));
    }
    if (!seekableByTime_) std::vector<std::pair<std::int64_t, int>>().swap(atTime_);
    std::sort(atPos_.begin(), atPos_.end());
    // Keep one entry per position; a shared position tells no packet apart.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < atPos_.size(); ++i) {
        if (kept > 0 && atPos_[kept - 1].first == atPos_[i].first) {
            atPos_[kept - 1].second = -1;
            continue;
        }
        atPos_[kept++] = atPos_[i];
    }
    atPos_.resize(kept);
    atPos_.shrink_to_fit();
    atTime_.shrink_to_fit();
}

namespace {

// The packet recorded for `key`, -2 when there is none.
int lookUp(const std::vector<std::pair<std::int64_t, int>>& pairs, std::int64_t key)
{
    const auto it = std::lower_bound(pairs.begin(), pairs.end(), key,
                                     [](const std::pair<std::int64_t, int>& p, std::int64_t k) { return p.first < k; });
    return it != pairs.end() && it->first == key ? it->second : -2;
}

} // namespace

int PacketIndex::find(std::int64_t pos, std::int64_t pts, std::int64_t dts, int size) const
{
    if (pos >= 0) {
        const int i = lookUp(atPos_, pos);
        if (i >= 0) return packets_[static_cast<std::size_t>(i)].size == size ? i : -1;
    }
    const std::int64_t t = dts != noTime ? dts : pts;
    if (seekableByTime_ && t != noTime) {
        const int i = lookUp(atTime_, t);
        if (i >= 0) {
            const PacketEntry& p = packets_[static_cast<std::size_t>(i)];
            if (p.pts == pts && p.dts == dts && p.size == size) return i;
        }
    }
    return -1;
}

int PacketIndex::positionedAtOrBefore(int packet) const
{
    for (int i = packet; i >= 0; --i) {
        const std::int64_t pos = packets_[static_cast<std::size_t>(i)].pos;
        if (pos >= 0 && lookUp(atPos_, pos) == i) return i;
    }
    return -1;
}

int PacketIndex::longestGop() const
{
    int gop = 0, longest = 0;
    for (const PacketEntry& p : packets_) {
        gop = p.key ? 1 : gop + 1;
        longest = std::max(longest, gop);
    }
    return longest;
}

} // namespace om::server
