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
        if (p.pos >= 0) {
            const auto [it, added] = atPos_.emplace(p.pos, static_cast<int>(i));
            if (!added) it->second = -1;
        }
        const std::int64_t t = seekTime(p);
        if (t == noTime) {
            if (p.key) seekableByTime_ = false;
            continue;
        }
        if (last != noTime && t <= last) seekableByTime_ = false;
        last = t;
        atTime_.emplace(t, static_cast<int>(i));
    }
    if (!seekableByTime_) atTime_.clear();
}

int PacketIndex::find(std::int64_t pos, std::int64_t pts, std::int64_t dts, int size) const
{
    if (pos >= 0) {
        if (const auto it = atPos_.find(pos); it != atPos_.end() && it->second >= 0)
            return packets_[static_cast<std::size_t>(it->second)].size == size ? it->second : -1;
    }
    const std::int64_t t = dts != noTime ? dts : pts;
    if (seekableByTime_ && t != noTime) {
        if (const auto it = atTime_.find(t); it != atTime_.end()) {
            const PacketEntry& p = packets_[static_cast<std::size_t>(it->second)];
            if (p.pts == pts && p.dts == dts && p.size == size) return it->second;
        }
    }
    return -1;
}

int PacketIndex::positionedAtOrBefore(int packet) const
{
    for (int i = packet; i >= 0; --i) {
        const std::int64_t pos = packets_[static_cast<std::size_t>(i)].pos;
        if (pos < 0) continue;
        if (const auto it = atPos_.find(pos); it != atPos_.end() && it->second == i) return i;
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
