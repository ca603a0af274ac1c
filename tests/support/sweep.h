#pragma once
// The sweep harness for kernels: rectangles of every small size, odd pitches and
// misaligned pointers, with guard bytes around them, and rectangles that end (or
// start) against a protected page so that any access outside them crashes.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/clips.h"

namespace om::test {

// A rectangle inside a larger buffer whose every byte outside the rectangle is a
// known guard pattern.
class GuardedPlane {
public:
    GuardedPlane(int width, int height, int pitch, int misalign, std::uint32_t seed);

    std::uint8_t* data() { return base() + origin_; }
    const std::uint8_t* data() const { return base() + origin_; }
    int pitch() const { return pitch_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // True when nothing outside the rectangle was written.
    bool guardsIntact() const;
    PlaneImage image() const;
    void load(const PlaneImage& image);
    void fillRandom(std::uint32_t seed);

private:
    std::uint8_t* base() { return storage_.data() + offset_; }
    const std::uint8_t* base() const { return storage_.data() + offset_; }
    static std::uint8_t guardByte(std::size_t i) { return static_cast<std::uint8_t>(0xA5 ^ (i * 31)); }

    int width_, height_, pitch_;
    std::size_t offset_;     // misalignment of the buffer start
    std::size_t origin_;     // first sample of the rectangle within the buffer
    std::size_t size_;
    std::vector<std::uint8_t> storage_;
};

// A rectangle in a mapping whose neighbouring pages are inaccessible: with AtEnd its
// last byte is the last accessible one, with AtStart its first byte the first.
class ProtectedPlane {
public:
    enum class Placement { AtStart, AtEnd };
    ProtectedPlane(int width, int height, int pitch, Placement placement);
    ~ProtectedPlane();
    ProtectedPlane(const ProtectedPlane&) = delete;
    ProtectedPlane& operator=(const ProtectedPlane&) = delete;

    std::uint8_t* data() { return data_; }
    int pitch() const { return pitch_; }
    void fillRandom(std::uint32_t seed);

private:
    std::uint8_t* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    std::uint8_t* data_ = nullptr;
    int pitch_;
    int width_, height_;
};

struct SweepCase {
    int width;
    int height;
    int pitch;
    int misalign;
    std::string describe() const;
};

// Widths 0 to 130 (only multiples of widthMultiple), heights 0 to 5 and a few larger,
// each with a tight, an odd and a wide pitch and with aligned and misaligned pointers,
// plus the given extra widths and a few frame-sized rectangles.
std::vector<SweepCase> sweepCases(int widthMultiple = 1, const std::vector<int>& extraWidths = {});

} // namespace om::test
