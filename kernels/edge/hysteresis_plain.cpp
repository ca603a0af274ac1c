#include "kernels/edge/hysteresis.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace om {

namespace {

// States of the working map. A sample that is 0 in the permissive mask starts out
// blocked, so that growth tests one byte per neighbour instead of two; samples on
// the region's border have states of their own, so that a popped position tells by
// its state whether its neighbours need bounds, and the stack holds plain indices.
constexpr std::uint8_t open = 0;
constexpr std::uint8_t blocked = 1;
constexpr std::uint8_t openBorder = 2;
constexpr std::uint8_t reachedBorder = 254;
constexpr std::uint8_t reached = 255;

inline bool isOpen(std::uint8_t state) { return (state & ~openBorder) == 0; }
// open becomes reached, openBorder becomes reachedBorder.
inline std::uint8_t reachedState(std::uint8_t openState) { return static_cast<std::uint8_t>(0xFF ^ (openState >> 1)); }

// The grow stack outlives the call so that frames after the first allocate nothing;
// one per thread, since the kernel has no other place to keep it. Entries are
// indices into the map (row * width + column): 32 bits unless the region is larger.
template <class Index>
std::vector<Index>& growStack()
{
    thread_local std::vector<Index> stack;
    return stack;
}

#if !defined(__SSE2__)
// Without SSE2 the seeds are found eight samples at a time in 64-bit words.

// Eight samples at a time: the high bit of every byte that is not 0.
constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
constexpr std::uint64_t high = 0x8080808080808080ULL;
constexpr std::uint64_t notBorderBit = 0xFDFDFDFDFDFDFDFDULL;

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
    return nonzeroBytes(load8(strict)) & ~nonzeroBytes(load8(map) & notBorderBit) & high;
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
#endif

template <class Index>
void growFrom(std::uint8_t* map, std::int32_t width, std::int32_t height, Index seed, std::vector<Index>& stack)
{
    if (stack.size() < 64) stack.resize(64);
    // The map's byte stores may alias anything, so the stack's pointer and size are
    // kept in locals rather than read back from the vector for every sample.
    Index* s = stack.data();
    std::size_t capacity = stack.size();
    map[seed] = reachedState(map[seed]);
    s[0] = seed;
    std::size_t top = 1;
    const std::ptrdiff_t w = width;
    while (top != 0) {
        Index p = s[--top];
        for (;;) {
            // Room for the eight pushes of one sample; a position is pushed once per
            // plane, so the stack never passes width x height entries.
            if (capacity - top < 8) {
                stack.resize(capacity * 2);
                s = stack.data();
                capacity = stack.size();
            }
            std::uint8_t* c = map + p;
            if (*c != reached) {
                // On the region's border: growth stops at its edges.
                const std::int32_t px = static_cast<std::int32_t>(p % static_cast<Index>(width));
                const std::int32_t py = static_cast<std::int32_t>(p / static_cast<Index>(width));
                for (std::int32_t qy = std::max(py - 1, 0); qy <= std::min(py + 1, height - 1); ++qy) {
                    for (std::int32_t qx = std::max(px - 1, 0); qx <= std::min(px + 1, width - 1); ++qx) {
                        const Index q = static_cast<Index>(qy) * static_cast<Index>(width) + static_cast<Index>(qx);
                        if (!isOpen(map[q])) continue;
                        map[q] = reachedState(map[q]);
                        s[top++] = q;
                    }
                }
                break;
            }
            // Inside the region: no bounds to test and no branch per neighbour. The
            // last fresh neighbour is pushed like the others but taken straight back
            // from a register, which keeps the stack's memory off the path from one
            // sample of a thin line to the next.
            Index next = 0;
            bool any = false;
            const auto visit = [&](std::ptrdiff_t offset) {
                const std::uint8_t q = c[offset];
                const bool fresh = isOpen(q);
                c[offset] = fresh ? reachedState(q) : q;
                const Index at = static_cast<Index>(static_cast<std::ptrdiff_t>(p) + offset);
                s[top] = at;
                top += fresh;
                next = fresh ? at : next;
                any |= fresh;
            };
            visit(-w - 1);
            visit(-w);
            visit(-w + 1);
            visit(-1);
            visit(1);
            visit(w - 1);
            visit(w);
            visit(w + 1);
            if (!any) break;
            --top;
            p = next;
        }
    }
}

template <class Index>
void hysteresisWith(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* strict, std::int32_t strictPitch,
                    const std::uint8_t* permissive, std::int32_t permissivePitch, std::uint8_t* visited,
                    std::int32_t width, std::int32_t height)
{
    const std::size_t w = static_cast<std::size_t>(width);

    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* b = permissive + static_cast<std::ptrdiff_t>(y) * permissivePitch;
        std::uint8_t* m = visited + y * w;
        const std::uint8_t openHere = y == 0 || y == height - 1 ? openBorder : open;
        for (std::size_t x = 0; x < w; ++x) m[x] = b[x] == 0 ? blocked : openHere;
        if (m[0] == open) m[0] = openBorder;
        if (m[w - 1] == open) m[w - 1] = openBorder;
    }

    std::vector<Index>& stack = growStack<Index>();
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* a = strict + static_cast<std::ptrdiff_t>(y) * strictPitch;
        const std::uint8_t* m = visited + y * w;
        std::size_t x = 0;
        // Most of a mask holds no seed: skip it many samples at a time.
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), notBorder = _mm_set1_epi8(static_cast<char>(~openBorder));
        const auto seedMask = [&](std::size_t at) {
            const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
            const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + at));
            const __m128i open16 = _mm_cmpeq_epi8(_mm_and_si128(mv, notBorder), zero);
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(av, zero), open16)));
        };
        for (; x + 32 <= w; x += 32) {
            std::uint32_t bits = seedMask(x) | seedMask(x + 16) << 16;
            while (bits != 0) {
                const std::size_t at = x + static_cast<std::size_t>(std::countr_zero(bits));
                bits &= bits - 1;
                // A grow from an earlier seed may have reached this one.
                if (isOpen(m[at])) growFrom(visited, width, height, static_cast<Index>(y * w + at), stack);
            }
        }
#else
        for (; x + 16 <= w; x += 16) {
            const std::uint64_t lo = seedBytes(a + x, m + x), hi = seedBytes(a + x + 8, m + x + 8);
            if ((lo | hi) == 0) continue;
            for (std::uint64_t bits = lo, base = x; base < x + 16; bits = hi, base += 8) {
                while (bits != 0) {
                    const int bit = firstColumnBit(bits);
                    bits ^= std::uint64_t{1} << bit;
                    // A grow from an earlier seed may have reached this one.
                    const std::size_t at = base + columnOfBit(bit);
                    if (isOpen(m[at])) growFrom(visited, width, height, static_cast<Index>(y * w + at), stack);
                }
            }
        }
#endif
        for (; x < w; ++x)
            if (a[x] != 0 && isOpen(m[x])) growFrom(visited, width, height, static_cast<Index>(y * w + x), stack);
    }

    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* m = visited + y * w;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        for (std::size_t x = 0; x < w; ++x) d[x] = static_cast<std::uint8_t>(-(m[x] >= reachedBorder));
    }
}

} // namespace

void hysteresisKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* strict, std::int32_t strictPitch,
                      const std::uint8_t* permissive, std::int32_t permissivePitch, std::uint8_t* visited,
                      std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return;
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= 0xFFFFFFFFu)
        hysteresisWith<std::uint32_t>(dst, dstPitch, strict, strictPitch, permissive, permissivePitch, visited, width,
                                      height);
    else
        hysteresisWith<std::uint64_t>(dst, dstPitch, strict, strictPitch, permissive, permissivePitch, visited, width,
                                      height);
}

namespace kernels::plain {
constinit const HysteresisImplementation hysteresis{{&hysteresisKernel}};
}

} // namespace om
