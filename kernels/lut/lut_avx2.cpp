// om_lut and om_lutxy with AVX2 (this file is compiled with -mavx2). Everything here
// has internal linkage and calls nothing inline from elsewhere, so no code built for
// AVX2 can stand in for baseline code.

#include <immintrin.h>

#include <cstdint>

#include "kernels/lut/lut_simd.h"

namespace om::kernels::avx2 {

namespace {

using u8 = std::uint8_t;
using i32 = std::int32_t;

// A 256-entry table as sixteen 16-entry byte shuffles. With T_i the entries 16i to
// 16i + 15, the shuffles hold D_0 = T_0, D_i = T_i ^ T_(i-1) for i = 1..7 and E_0 = T_8,
// E_i = T_(8+i) ^ T_(7+i): the difference of each row of sixteen from the one before
// it, within each half of the table.
//
// For a sample x, subs(x, 16i) (signed saturating) keeps x's low nibble and has its top
// bit clear exactly when 16i <= x < 128, and a shuffle gives 0 where the index has its
// top bit set. So the shuffles of D_0..D_7 by subs(x, 16i) contribute D_0..D_h at the
// position x & 15 for x < 128 in row h, and their exclusive or telescopes to T_h.
// The same with s = x ^ 0x80 and E_0..E_7 covers x >= 128, and neither half adds
// anything to the other's samples.
struct Table256 {
    explicit Table256(const u8* table)
    {
        __m128i previous = _mm_setzero_si128();
        for (int i = 0; i < 16; ++i) {
            const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * i));
            rows[i] = _mm256_broadcastsi128_si256(i % 8 == 0 ? row : _mm_xor_si128(row, previous));
            previous = row;
        }
    }
    __m256i operator()(__m256i x) const
    {
        const __m256i s = _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(0x80)));
        __m256i low = _mm256_shuffle_epi8(rows[0], x);
        __m256i high = _mm256_shuffle_epi8(rows[8], s);
        for (int i = 1; i < 8; ++i) {
            const __m256i step = _mm256_set1_epi8(static_cast<char>(16 * i));
            low = _mm256_xor_si256(low, _mm256_shuffle_epi8(rows[i], _mm256_subs_epi8(x, step)));
            high = _mm256_xor_si256(high, _mm256_shuffle_epi8(rows[8 + i], _mm256_subs_epi8(s, step)));
        }
        return _mm256_xor_si256(low, high);
    }
    __m256i rows[16];
};

void lutAvx2(u8* dst, i32 pitch, i32 width, i32 height, const u8* table)
{
    if (width <= 0 || height <= 0) return;
    const Table256 lookUp(table);
    for (i32 y = 0; y < height; ++y, dst += pitch) {
        i32 x = 0;
        for (; x + 32 <= width; x += 32) {
            __m256i* p = reinterpret_cast<__m256i*>(dst + x);
            _mm256_storeu_si256(p, lookUp(_mm256_loadu_si256(p)));
        }
        if (x < width) {
            // The rest of the row through a copy: nothing beyond the row is touched.
            alignas(32) u8 rest[32] = {};
            __builtin_memcpy(rest, dst + x, static_cast<std::size_t>(width - x));
            __m256i* r = reinterpret_cast<__m256i*>(rest);
            _mm256_store_si256(r, lookUp(_mm256_load_si256(r)));
            __builtin_memcpy(dst + x, rest, static_cast<std::size_t>(width - x));
        }
    }
    _mm256_zeroupper();
}

// The pair table is too large for shuffles, and gathering instructions are slower
// here than single loads. So the vector unit builds the indices x * 256 + y of 16
// samples (interleaving the two rows' bytes gives them as 16-bit words), and each entry
// is a single load; the entries are assembled into two 8-byte stores. Half of the
// indices are taken from general registers and half reloaded from memory, which
// spreads the work between the arithmetic units and the load ports.
inline std::uint64_t entries4(const u8* table, std::uint64_t w)
{
    return std::uint64_t{table[w & 0xFFFF]} | std::uint64_t{table[(w >> 16) & 0xFFFF]} << 8 |
           std::uint64_t{table[(w >> 32) & 0xFFFF]} << 16 | std::uint64_t{table[w >> 48]} << 24;
}

inline void lutxy16(u8* d, const u8* s, const u8* table)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i first = _mm_unpacklo_epi8(y, x);
    alignas(16) std::uint16_t second[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(second), _mm_unpackhi_epi8(y, x));
    const auto w0 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(first));
    const auto w1 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(first, first)));
    const std::uint64_t low = entries4(table, w0) | entries4(table, w1) << 32;
    std::uint64_t high = 0;
    for (int i = 0; i < 8; ++i) high |= std::uint64_t{table[second[i]]} << (8 * i);
    __builtin_memcpy(d, &low, 8);
    __builtin_memcpy(d + 8, &high, 8);
}

void lutxyAvx2(u8* dst, i32 dstPitch, const u8* src1, i32 src1Pitch, i32 width, i32 height, const u8* table)
{
    for (i32 y = 0; y < height; ++y, dst += dstPitch, src1 += src1Pitch) {
        i32 x = 0;
        for (; x + 16 <= width; x += 16) lutxy16(dst + x, src1 + x, table);
        for (; x < width; ++x) dst[x] = table[static_cast<std::uint32_t>(dst[x]) << 8 | src1[x]];
    }
}

} // namespace

const LutImplementation lut{&lutAvx2, &lutxyAvx2};

} // namespace om::kernels::avx2
