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

namespace {

// Sorts (key, packet) pairs and keeps one per key; a key two packets share tells
// neither apart (packet -1).
void sortUnique(std::vector<std::pair<std::int64_t, int>>& pairs)
{
    std::sort(pairs.begin(), pairs.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (kept > 0 && pairs[kept - 1].first == pairs[i].first) {
            pairs[kept - 1].second = -1;
            continue;
        }
        pairs[kept++] = pairs[i];
    }
    pairs.resize(kept);
    pairs.shrink_to_fit();
}

} // namespace

void PacketIndex::finish()
{
    atPos_.clear();
    atTime_.clear();
    // A seek to a key frame's time lands at or before it when key frames' times only go
    // up and decoding times never go back (no restart). The first packets of a
    // reordered stream may lack a decoding time: their presentation time stands in.
    seekableByTime_ = true;
    std::int64_t lastDts = noTime, lastKey = noTime;
    for (std::size_t i = 0; i < packets_.size(); ++i) {
        const PacketEntry& p = packets_[i];
        if (p.pos >= 0) atPos_.emplace_back(p.pos, static_cast<int>(i));
        if (p.dts != noTime) {
            if (lastDts != noTime && p.dts < lastDts) seekableByTime_ = false;
            lastDts = p.dts;
        }
        const std::int64_t t = seekTime(p);
        if (t != noTime) atTime_.emplace_back(t, static_cast<int>(i));
        if (p.key) {
            if (t == noTime || (lastKey != noTime && t <= lastKey)) seekableByTime_ = false;
            lastKey = t;
        }
    }
    sortUnique(atPos_);
    if (seekableByTime_) sortUnique(atTime_);
    else std::vector<std::pair<std::int64_t, int>>().swap(atTime_);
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
