/*
 * Supplies test planes that expose out-of-bounds access, and the list of sizes to try.
 * GuardedPlane surrounds and separates its rows with a known pattern, so stray writes show up when
 * guardsIntact is called; ProtectedPlane puts its samples against inaccessible pages, so stray
 * reads there fault as well. Both are filled row by row from a seeded generator, giving equal
 * samples for equal width, height and seed. sweepCases combines widths, heights, pitches and
 * misalignments.
 */
#include "tests/support/sweep.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <stdexcept>

namespace om::test {

namespace {
constexpr std::size_t guardBytes = 64;
}

GuardedPlane::GuardedPlane(int width, int height, int pitch, int misalign, std::uint32_t seed)
    : width_(width), height_(height), pitch_(pitch), offset_(static_cast<std::size_t>(misalign))
{
    const std::size_t rows = height > 0 ? static_cast<std::size_t>(height) : 0;
    // The last row has no padding: width 5, height 3, pitch 8 gives 2 * 8 + 5 = 21 bytes, and
    // size_ becomes 21 + 128 = 149.
    const std::size_t span = rows == 0 ? 0 : (rows - 1) * static_cast<std::size_t>(pitch) + width;
    origin_ = guardBytes;
    size_ = span + 2 * guardBytes;
    // 64-byte aligned storage so that `misalign` is the pointer's real misalignment.
    storage_.resize(size_ + offset_ + 64);
    const std::size_t shift = (64 - reinterpret_cast<std::uintptr_t>(storage_.data()) % 64) % 64;
    offset_ += shift;
    // This can only shrink the vector, as shift is at most 63, so the storage is not reallocated
    // and the computed alignment holds.
    storage_.resize(size_ + offset_);
    // Written over the whole span before the samples, so the gaps between rows keep the pattern
    // once fillRandom has filled the rows.
    for (std::size_t i = 0; i < size_; ++i) base()[i] = guardByte(i);
    fillRandom(seed);
}

bool GuardedPlane::guardsIntact() const
{
    // Row by row, the bytes between one row's end and the next row's start, then the
    // tail: the sweeps check every buffer after every call, so this stays a plain scan.
    const std::uint8_t* b = base();
    auto intact = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (b[i] != guardByte(i)) return false;
        return true;
    };
    if (width_ <= 0 || height_ <= 0) return intact(0, size_);
    const std::size_t w = static_cast<std::size_t>(width_), p = static_cast<std::size_t>(pitch_);
    if (!intact(0, origin_)) return false;
    std::size_t row = origin_;
    for (int y = 0; y < height_; ++y, row += p) {
        // After the last row the check runs on through the trailing guard to the buffer's end.
        const std::size_t next = y + 1 < height_ ? row + p : size_;
        if (!intact(row + w, next)) return false;
    }
    return true;
}

PlaneImage GuardedPlane::image() const
{
    PlaneImage out{width_, height_, std::vector<std::uint8_t>(static_cast<std::size_t>(width_) * height_)};
    for (int y = 0; y < height_ && width_ > 0; ++y)
        std::memcpy(&out.samples[static_cast<std::size_t>(y) * width_], data() + static_cast<std::size_t>(y) * pitch_,
                    static_cast<std::size_t>(width_));
    return out;
}

void GuardedPlane::load(const PlaneImage& image)
{
    for (int y = 0; y < height_ && width_ > 0; ++y)
        std::memcpy(data() + static_cast<std::size_t>(y) * pitch_, &image.samples[static_cast<std::size_t>(y) * width_],
                    static_cast<std::size_t>(width_));
}

void GuardedPlane::fillRandom(std::uint32_t seed)
{
    // The samples of randomPlane(width, height, seed), written in place.
    std::mt19937 rng(seed);
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = data() + static_cast<std::size_t>(y) * pitch_;
        for (int x = 0; x < width_; ++x) row[x] = static_cast<std::uint8_t>(rng());
    }
}

ProtectedPlane::ProtectedPlane(int width, int height, int pitch, Placement placement)
    : pitch_(pitch), width_(width), height_(height)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t span =
        height > 0 && width > 0 ? (static_cast<std::size_t>(height) - 1) * pitch + width : 0;
    // With 4096-byte pages a span of 5000 rounds up to 8192, and one page more makes 12288; the
    // extra page keeps body above zero for an empty plane.
    const std::size_t body = (span + page - 1) / page * page + page;
    mappingSize_ = body + 2 * page;
    void* m = mmap(nullptr, mappingSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::runtime_error("mmap failed");
    mapping_ = static_cast<std::uint8_t*>(m);
    if (mprotect(mapping_ + page, body, PROT_READ | PROT_WRITE) != 0) throw std::runtime_error("mprotect failed");
    // AtStart makes an access one byte before the first sample fault; the other placement ends the
    // last row exactly at the closing page, so one byte past it faults.
    data_ = placement == Placement::AtStart ? mapping_ + page : mapping_ + page + body - span;
    fillRandom(1);
}

ProtectedPlane::~ProtectedPlane() { munmap(mapping_, mappingSize_); }

void ProtectedPlane::fillRandom(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) data_[static_cast<std::size_t>(y) * pitch_ + x] = static_cast<std::uint8_t>(rng());
}

std::string SweepCase::describe() const
{
    return std::to_string(width) + "x" + std::to_string(height) + " pitch " + std::to_string(pitch) +
           " misalign " + std::to_string(misalign);
}

std::vector<SweepCase> sweepCases(int widthMultiple, const std::vector<int>& extraWidths)
{
    std::vector<int> widths;
    for (int w = 0; w <= 130; ++w)
        if (w % widthMultiple == 0) widths.push_back(w);
    for (int w : extraWidths)
        if (w % widthMultiple == 0) widths.push_back(w);
    static constexpr int heights[] = {0, 1, 2, 3, 4, 5, 9, 33};
    std::vector<SweepCase> out;
    for (int w : widths) {
        for (int h : heights) {
            // The second pitch is odd for every width (6 gives 7, 5 gives 7), so row alignment
            // changes from one row to the next.
            const int pitches[3] = {w, w % 2 == 0 ? w + 1 : w + 2, w + 77};
            for (int pitch : pitches) {
                out.push_back({w, h, pitch, 0});
                // The offset stays within 1 to 7: w = 6, h = 3 gives 1 + 9 % 7 = 3.
                out.push_back({w, h, pitch, 1 + (w + h) % 7});
            }
        }
    }
    for (int w : {720, 1920})
        if (w % widthMultiple == 0) {
            out.push_back({w, 7, w + 64, 0});
            out.push_back({w, 3, w + 3, 5});
        }
    return out;
}

} // namespace om::test
