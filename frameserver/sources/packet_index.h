#pragma once
// Where each picture of a video stream is: its packets in the order the demuxer gives
// them, and the number of the picture each one carries in presentation order.
//
// The numbers come from the packets' presentation times when those order the pictures
// (every picture has one, none repeats, and decoding times never go back); otherwise the
// reader learns the order by decoding and hands it over. Packets are found again after a
// seek by their byte position, or by their time where times are unique.

#include <cstdint>
#include <utility>
#include <vector>

namespace om::server {

struct PacketEntry {
    std::int64_t pts, dts, pos; // as the demuxer gives them; INT64_MIN (no value) or -1 (pos) when unknown
    int size;                   // bytes: a seek into a stream that is parsed may first give a part
    bool key;
    bool corrupt; // the demuxer read it short or damaged
    int frame;    // its picture's number in presentation order; -1 when it shows none
};

class PacketIndex {
public:
    static constexpr std::int64_t noTime = INT64_MIN; // FFmpeg's AV_NOPTS_VALUE

    void add(const PacketEntry& p) { packets_.push_back(p); }
    std::size_t size() const { return packets_.size(); }
    bool empty() const { return packets_.empty(); }
    const PacketEntry& operator[](int i) const { return packets_[static_cast<std::size_t>(i)]; }

    // Numbers the packets whose frame is not -1 by their presentation times; false (and
    // nothing numbered) when the times do not give the order.
    bool numberByTimes();
    // Numbers them in the order they are stored (a codec that never reorders).
    void numberInStoredOrder();
    // Numbers the packets listed, in that order; every other packet shows no picture.
    void numberInOrder(const std::vector<int>& shown);
    // This packet shows no picture (it gave none when decoded); call a number...() after.
    void dropPicture(int packet) { packets_[static_cast<std::size_t>(packet)].frame = -1; }

    // The demuxer called this packet a key frame, but its picture is not one.
    void notKey(int packet) { packets_[static_cast<std::size_t>(packet)].key = false; }

    int frames() const { return static_cast<int>(packetOfFrame_.size()); }
    int packetOf(int frame) const { return packetOfFrame_[static_cast<std::size_t>(frame)]; }

    // A packet's seek time: its decoding time, else its presentation time.
    static std::int64_t seekTime(const PacketEntry& p) { return p.dts != noTime ? p.dts : p.pts; }
    // True when every key packet has a seek time, key packets' times only go up and
    // decoding times never go back, so that a seek to a key packet's time lands at or
    // before it.
    bool seekableByTime() const { return seekableByTime_; }

    // Builds what find() needs; call once every packet is added.
    void finish();
    // The packet read after a seek, found by its position, else by its time where times
    // are unique, and of the same size; -1 when it cannot be told apart.
    int find(std::int64_t pos, std::int64_t pts, std::int64_t dts, int size) const;
    // The packet at or before `packet` closest to it that find() can tell by position; -1 if none.
    int positionedAtOrBefore(int packet) const;

    int longestGop() const;

private:
    void assignFrames();

    std::vector<PacketEntry> packets_;
    std::vector<int> packetOfFrame_;
    // (position, packet) and (seek time, packet) sorted, packet -1 where two packets
    // share one. Sorted pairs cost a third of a hash map's memory, and an index may
    // hold millions of packets.
    std::vector<std::pair<std::int64_t, int>> atPos_, atTime_;
    bool seekableByTime_ = false;
};

} // namespace om::server
