// When the packets' times order the pictures and allow seeks by time, and how packets
// are found again after a seek. The files behind these cases are in the footage tests;
// here the rules themselves, each from a few packets.

#include <gtest/gtest.h>

#include <vector>

#include "frameserver/sources/packet_index.h"

namespace om {
namespace {

using server::PacketEntry;
using server::PacketIndex;

constexpr std::int64_t none = PacketIndex::noTime;

struct Packet {
    std::int64_t pts, dts;
    bool key;
};

PacketIndex indexOf(const std::vector<Packet>& packets)
{
    PacketIndex index;
    std::int64_t pos = 100;
    for (const Packet& p : packets) {
        index.add(PacketEntry{p.pts, p.dts, pos, 10, p.key, false, 0});
        pos += 10;
    }
    index.finish();
    return index;
}

TEST(PacketIndexTest, TimesOrderThePicturesAndAllowSeeksOnlyWhenTheyCan)
{
    const struct {
        const char* what;
        std::vector<Packet> packets;
        bool ordered, seekable;
    } cases[] = {
        {"B-frames with every time", {{0, -2, true}, {3, -1, false}, {1, 0, false}, {2, 1, false}, {6, 2, true}},
         true, true},
        // A reordered stream's first packets often lack a decoding time.
        {"first decoding times missing", {{0, none, true}, {3, none, false}, {1, 0, false}, {2, 1, false}, {6, 2, true}},
         true, true},
        // Where a time is missing it is filled from the decoding time, another picture's.
        {"a presentation time missing", {{0, -2, true}, {none, -1, false}, {1, 0, false}, {6, 2, true}}, false, true},
        {"times repeated", {{0, 0, true}, {0, 0, false}, {0, 0, true}}, false, false},
        // Two files joined end to end: each part in order, times restart at the second.
        {"times restart", {{0, 0, true}, {1, 1, false}, {10, 10, true}, {5, 5, true}, {6, 6, false}}, false, false},
        {"a key frame without a time", {{0, 0, true}, {none, none, true}, {2, 2, false}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PacketIndex index = indexOf(c.packets);
        EXPECT_EQ(index.numberByTimes(), c.ordered);
        EXPECT_EQ(index.seekableByTime(), c.seekable);
    }
    PacketIndex index = indexOf(cases[0].packets);
    ASSERT_TRUE(index.numberByTimes());
    EXPECT_EQ(index.frames(), 5);
    const std::vector<int> packetOfFrame = {0, 2, 3, 1, 4};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(index.packetOf(n), packetOfFrame[static_cast<std::size_t>(n)]) << n;
}

TEST(PacketIndexTest, APacketIsFoundByPositionAndSizeElseByItsTime)
{
    PacketIndex index;
    index.add({0, 0, 100, 50, true, false, 0});
    index.add({1, 1, 150, 20, false, false, 0});
    index.add({2, 2, 150, 30, false, false, 0}); // two packets start in one block
    index.add({3, 3, -1, 40, false, false, 0});  // the demuxer gave no position
    index.finish();
    EXPECT_EQ(index.find(100, 0, 0, 50), 0);
    // A seek into a parsed stream can first give the part of a packet at its position.
    EXPECT_EQ(index.find(100, 0, 0, 12), -1);
    // A shared position tells neither apart; their times still do.
    EXPECT_EQ(index.find(150, 2, 2, 30), 2);
    EXPECT_EQ(index.find(-1, 3, 3, 40), 3);
    EXPECT_EQ(index.find(-1, 3, 3, 41), -1);
    EXPECT_EQ(index.find(999, 9, 9, 40), -1);
    EXPECT_EQ(index.positionedAtOrBefore(3), 0);
}

} // namespace
} // namespace om
