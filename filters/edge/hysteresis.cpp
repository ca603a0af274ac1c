#include "filters/edge/hysteresis.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace om {

namespace {

// States of the working map. A sample that is 0 in the permissive mask starts out
// blocked, so that growth tests one byte per neighbour instead of two.
constexpr std::uint8_t open = 0;
constexpr std::uint8_t blocked = 1;
constexpr std::uint8_t reached = 255;

struct Position {
    std::int32_t x, y;
};

// The grow stack outlives the call so that frames after the first allocate nothing;
// one per thread, since the kernel has no other place to keep it.
std::vector<Position>& growStack()
{
    thread_local std::vector<Position> stack;
    return stack;
}

// Eight samples at a time: the high bit of every byte that is not 0.
constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
constexpr std::uint64_t high = 0x8080808080808080ULL;

inline std::uint64_t load8(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint64_t nonzeroBytes(std::uint64_t v) { return (((v & low7) + low7) | v) & high; }

// Samples whose strict mask is set and whose map entry is still open: the seeds,
// as the high bits of their bytes.
inline std::uint64_t seedBytes(const std::uint8_t* strict, const std::uint8_t* map)
{
    return nonzeroBytes(load8(strict)) & ~nonzeroBytes(load8(map)) & high;
}

// The bit of `bits` that belongs to the lowest column, and that column within the word.
inline int firstColumnBit(std::uint64_t bits)
{
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(bits);
    else return 63 - std::countl_zero(bits);
}
inline std::size_t columnOfBit(int bit)
{
    if constexpr (std::endian::native == std::endian::little) return static_cast<std::size_t>(bit) / 8;
    else return static_cast<std::size_t>(63 - bit) / 8;
}

void growFrom(std::uint8_t* map, std::int32_t width, std::int32_t height, std::int32_t sx, std::int32_t sy,
              std::vector<Position>& stack)
{
    if (stack.size() < 64) stack.resize(64);
    map[static_cast<std::size_t>(sy) * width + sx] = reached;
    stack[0] = {sx, sy};
    std::size_t top = 1;
    const std::ptrdiff_t pitch = width;
    while (top != 0) {
        // Room for the eight pushes of one sample; a position is pushed once per
        // plane, so the stack never passes width x height entries.
        if (stack.size() - top < 8) stack.resize(stack.size() * 2);
        Position* s = stack.data();
        const Position p = s[--top];
        std::uint8_t* c = map + static_cast<std::size_t>(p.y) * width + p.x;
        if (p.x > 0 && p.x < width - 1 && p.y > 0 && p.y < height - 1) {
            // Inside the region: no bounds to test, and no branch per neighbour.
            const auto visit = [&](std::ptrdiff_t offset, std::int32_t dx, std::int32_t dy) {
                const std::uint8_t isOpen = c[offset] == open;
                c[offset] |= static_cast<std::uint8_t>(-isOpen);
                s[top] = {p.x + dx, p.y + dy};
                top += isOpen;
            };
            visit(-pitch - 1, -1, -1);
            visit(-pitch, 0, -1);
            visit(-pitch + 1, 1, -1);
            visit(-1, -1, 0);
            visit(1, 1, 0);
            visit(pitch - 1, -1, 1);
            visit(pitch, 0, 1);
            visit(pitch + 1, 1, 1);
            continue;
        }
        // On the region's border: growth stops at its edges.
        for (std::int32_t qy = std::max(p.y - 1, 0); qy <= std::min(p.y + 1, height - 1); ++qy) {
            std::uint8_t* row = map + static_cast<std::size_t>(qy) * width;
            for (std::int32_t qx = std::max(p.x - 1, 0); qx <= std::min(p.x + 1, width - 1); ++qx) {
                if (row[qx] != open) continue;
                row[qx] = reached;
                s[top++] = {qx, qy};
            }
        }
    }
}

} // namespace

void hysteresisKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* strict, std::int32_t strictPitch,
                      const std::uint8_t* permissive, std::int32_t permissivePitch, std::uint8_t* visited,
                      std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return;
    const std::size_t w = static_cast<std::size_t>(width);

    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* b = permissive + static_cast<std::ptrdiff_t>(y) * permissivePitch;
        std::uint8_t* m = visited + y * w;
        for (std::size_t x = 0; x < w; ++x) m[x] = b[x] == 0 ? blocked : open;
    }

    std::vector<Position>& stack = growStack();
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* a = strict + static_cast<std::ptrdiff_t>(y) * strictPitch;
        const std::uint8_t* m = visited + y * w;
        std::size_t x = 0;
        // Most of a mask holds no seed: skip it sixteen samples at a time.
        for (; x + 16 <= w; x += 16) {
            const std::uint64_t lo = seedBytes(a + x, m + x), hi = seedBytes(a + x + 8, m + x + 8);
            if ((lo | hi) == 0) continue;
            for (std::uint64_t bits = lo, base = x; base < x + 16; bits = hi, base += 8) {
                while (bits != 0) {
                    const int bit = firstColumnBit(bits);
                    bits ^= std::uint64_t{1} << bit;
                    // A grow from an earlier seed may have reached this one.
                    const std::size_t at = base + columnOfBit(bit);
                    if (m[at] == open) growFrom(visited, width, height, static_cast<std::int32_t>(at), y, stack);
                }
            }
        }
        for (; x < w; ++x)
            if (a[x] != 0 && m[x] == open) growFrom(visited, width, height, static_cast<std::int32_t>(x), y, stack);
    }

    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* m = visited + y * w;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        for (std::size_t x = 0; x < w; ++x) d[x] = static_cast<std::uint8_t>(-(m[x] == reached));
    }
}

Signature Hysteresis::signature()
{
    Signature s{positionalClip(), positionalClip()};
    appendCommonParameters(s);
    return s;
}

Hysteresis::Hysteresis(const Parameters& parameters) : PlaneFilter(parameters)
{
    addKernel<HysteresisKernel>(&hysteresisKernel, 0, Constraint::requirement(0));
}

void Hysteresis::processPlane(int, Kernel k, const Plane& dst, const SourcePlane& strict,
                              const SourcePlane& permissive, const SourcePlane&, std::int32_t width,
                              std::int32_t height)
{
    if (visitedMap.empty())
        visitedMap.resize(std::max(static_cast<std::size_t>(w) * h, static_cast<std::size_t>(chromaW) * chromaH));
    kernelAs<HysteresisKernel>(k)(dst.pointer, dst.pitch, strict.pointer, strict.pitch, permissive.pointer,
                                  permissive.pitch, visitedMap.data(), width, height);
}

} // namespace om
