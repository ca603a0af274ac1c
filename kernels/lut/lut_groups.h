#pragma once
// Table lookups in general registers for the x86-64 implementations of om_lut and
// om_lutxy, shared by the files of each instruction set. Internal linkage, so that
// the copy built for one instruction set never stands in for another's.
//
// A lookup is one load, so these are bound by the two loads a cycle the processor
// issues. What they save is the work around the loads: results are packed into one
// 64-bit store, and two results go into one 16-bit register through its byte halves
// (a load into al, then one into ah), which spares the shift and the or of every
// second byte.

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace om::kernels {
namespace {

// The 8 samples of w (byte i is sample i) through a 256-entry table.
inline std::uint64_t lookUp8(std::uint64_t w, const std::uint8_t* table)
{
#if defined(__clang__) && !defined(__OPTIMIZE__)
    // clang's unoptimised register allocation cannot place the operands below when a
    // frame pointer takes one more legacy register: the same bytes, shifted into place.
    std::uint64_t packed = 0;
    for (int i = 0; i < 8; ++i) packed |= std::uint64_t{table[(w >> (8 * i)) & 255]} << (8 * i);
    return packed;
#else
    // Registers named in ah-form (h) must be encodable without a REX prefix, and so
    // must every register in an instruction that uses one: hence the Q (a, b, c, d)
    // and R (legacy) constraints.
    std::uint64_t low, high, i0, i1, i2, i3;
    asm("movzbl %b[w], %k[i0]\n\t"
        "movzbl %h[w], %k[i1]\n\t"
        "shr $16, %[w]\n\t"
        "movzbl %b[w], %k[i2]\n\t"
        "movzbl %h[w], %k[i3]\n\t"
        "shr $16, %[w]\n\t"
        "movzbl (%[t],%[i2]), %k[low]\n\t" // samples 2 and 3, shifted up, then 0 and 1
        "movb (%[t],%[i3]), %h[low]\n\t"
        "shl $16, %k[low]\n\t"
        "movb (%[t],%[i0]), %b[low]\n\t"
        "movb (%[t],%[i1]), %h[low]\n\t"
        "movzbl %b[w], %k[i0]\n\t"
        "movzbl %h[w], %k[i1]\n\t"
        "shr $16, %[w]\n\t"
        "movzbl %b[w], %k[i2]\n\t"
        "movzbl %h[w], %k[i3]\n\t"
        "movzbl (%[t],%[i2]), %k[high]\n\t" // samples 6 and 7, then 4 and 5
        "movb (%[t],%[i3]), %h[high]\n\t"
        "shl $16, %k[high]\n\t"
        "movb (%[t],%[i0]), %b[high]\n\t"
        "movb (%[t],%[i1]), %h[high]\n\t"
        "shl $32, %[high]\n\t"
        "or %[high], %[low]"
        : [w] "+Q"(w), [low] "=&Q"(low), [high] "=&Q"(high), [i0] "=&r"(i0), [i1] "=&R"(i1), [i2] "=&r"(i2),
          [i3] "=&R"(i3)
        : [t] "R"(table), "m"(*reinterpret_cast<const std::uint8_t(*)[256]>(table)));
    return low;
#endif
}

// The 8 samples at p through the table, in place.
inline void lookUp8At(std::uint8_t* p, const std::uint8_t* table)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    w = lookUp8(w, table);
    std::memcpy(p, &w, 8);
}

// Whole groups of 8 from x on, then single samples, to the end of the row.
inline void lookUpRest(std::uint8_t* row, std::int32_t x, std::int32_t width, const std::uint8_t* table)
{
    for (; x + 8 <= width; x += 8) lookUp8At(row + x, table);
    for (; x < width; ++x) row[x] = table[row[x]];
}

// Four entries of the 65,536-entry pair table, as bytes 0 to 3: those of the 32-bit
// indices in the low and high halves of a, then of b.
inline std::uint32_t pairs4(std::uint64_t a, std::uint64_t b, const std::uint8_t* table)
{
    std::uint64_t out, a0, b0;
    asm("mov %k[a], %k[a0]\n\t"
        "shr $32, %[a]\n\t"
        "mov %k[b], %k[b0]\n\t"
        "shr $32, %[b]\n\t"
        "movzbl (%[t],%[b0]), %k[out]\n\t"
        "movb (%[t],%[b]), %h[out]\n\t"
        "shl $16, %k[out]\n\t"
        "movb (%[t],%[a0]), %b[out]\n\t"
        "movb (%[t],%[a]), %h[out]"
        : [a] "+R"(a), [b] "+R"(b), [out] "=&Q"(out), [a0] "=&r"(a0), [b0] "=&r"(b0)
        : [t] "R"(table), "m"(*reinterpret_cast<const std::uint8_t(*)[65536]>(table)));
    return static_cast<std::uint32_t>(out);
}

// Each sample d of dst with the co-located s of src1 becomes table[d * 256 + s]: the
// vector unit widens 16 pairs to 32-bit indices (a 32-bit index needs one move or
// shift to reach a register of its own, a 16-bit one up to two), and the general
// registers look them up.
inline void lutxyRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src1, std::int32_t src1Pitch,
                      std::int32_t width, std::int32_t height, const std::uint8_t* table)
{
    const __m128i zero = _mm_setzero_si128();
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src1 += src1Pitch) {
        std::int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src1 + x));
            const __m128i low = _mm_unpacklo_epi8(s, d), high = _mm_unpackhi_epi8(s, d);
            const __m128i indices[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                        _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
            std::uint64_t entries[4];
            for (int i = 0; i < 4; ++i) {
                const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(indices[i]));
                const auto second =
                    static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(indices[i], indices[i])));
                entries[i] = pairs4(first, second, table);
            }
            const std::uint64_t out[2] = {entries[0] | entries[1] << 32, entries[2] | entries[3] << 32};
            std::memcpy(dst + x, out, 16);
        }
        for (; x < width; ++x) dst[x] = table[static_cast<std::uint32_t>(dst[x]) << 8 | src1[x]];
    }
}

} // namespace
} // namespace om::kernels
