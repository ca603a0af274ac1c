#pragma once
// Which frames a filter reads and where it writes, as a small constant table.

#include <cstdint>

namespace om {

enum class SlotRole : std::int32_t {
    Empty = 0,
    Source = 1,
    NewFrame = 2,
    InPlace = 4,
};

struct FrameSlot {
    std::int32_t frameOffset = 0;
    std::int32_t clipIndex = 0;
    SlotRole role = SlotRole::Empty;
};

// Slot 0 is the destination; slots 1 to 3 are the sources src1 to src3.
struct FrameLayout {
    FrameSlot slots[4];

    constexpr bool inPlace() const { return slots[0].role == SlotRole::InPlace; }
    constexpr bool usesClip(std::int32_t index) const
    {
        for (const FrameSlot& s : slots)
            if (s.role != SlotRole::Empty && s.clipIndex == index) return true;
        return false;
    }
    constexpr bool hasSource(int slot) const { return slots[slot].role == SlotRole::Source; }
};

namespace layouts {

inline constexpr FrameLayout inPlaceOneClip{{{0, 0, SlotRole::InPlace}, {}, {}, {}}};
inline constexpr FrameLayout inPlaceTwoClips{{{0, 0, SlotRole::InPlace}, {0, 1, SlotRole::Source}, {}, {}}};
inline constexpr FrameLayout inPlaceThreeClips{
    {{0, 0, SlotRole::InPlace}, {0, 1, SlotRole::Source}, {0, 2, SlotRole::Source}, {}}};
inline constexpr FrameLayout inPlacePreviousFrame{{{0, 0, SlotRole::InPlace}, {-1, 0, SlotRole::Source}, {}, {}}};
inline constexpr FrameLayout newFrameOneClip{{{0, 0, SlotRole::NewFrame}, {0, 0, SlotRole::Source}, {}, {}}};
inline constexpr FrameLayout newFrameTwoClips{
    {{0, 0, SlotRole::NewFrame}, {0, 0, SlotRole::Source}, {0, 1, SlotRole::Source}, {}}};

} // namespace layouts

} // namespace om
