// om_lut and om_lutxy with AVX2 (this file is compiled with -mavx2). Everything here,
// the helpers of lut_groups.h included, has internal linkage, so no code built for
// AVX2 can stand in for baseline code.

#include <immintrin.h>

#include <cstdint>

#include "kernels/lut/lut_groups.h"
#include "kernels/lut/lut.h"

namespace om::kernels::avx2 {

namespace {

using u8 = std::uint8_t;
using i32 = std::int32_t;

// A 256-entry table as sixteen 16-entry byte shuffles. With T_i the entries 16i to
// 16i + 15, the shuffles hold D_0 = T_0, D_i = T_i ^ T_(i-1) for i = 1..7 and E_0 = T_8,
// E_i = T_(8+i) ^ T_(7+i): the difference of each row of sixteen from the one before
// it, within each half of the table.
//
// For a sample x, subtracting 16 i times with signed saturation keeps x's low nibble
// and leaves the top bit clear exactly when 16i <= x < 128 (a negative x stays
// negative), and a shuffle gives 0 where the index has its top bit set. So the
// shuffles of D_0..D_7 by those indices contribute D_0..D_h at the position x & 15 for
// x < 128 in row h, and their exclusive or telescopes to T_h. The same with
// s = x ^ 0x80 and E_0..E_7 covers x >= 128, and neither half adds anything to the
// other's samples.
struct alignas(32) Table256 {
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
        const __m256i sixteen = _mm256_set1_epi8(16);
        __m256i s = _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(0x80)));
        __m256i low = _mm256_shuffle_epi8(rows[0], x);
        __m256i high = _mm256_shuffle_epi8(rows[8], s);
        for (int i = 1; i < 8; ++i) {
            x = _mm256_subs_epi8(x, sixteen);
            s = _mm256_subs_epi8(s, sixteen);
            low = _mm256_xor_si256(low, _mm256_shuffle_epi8(rows[i], x));
            high = _mm256_xor_si256(high, _mm256_shuffle_epi8(rows[8 + i], s));
        }
        return _mm256_xor_si256(low, high);
    }
    __m256i rows[16];
};

// The shuffles keep the vector units busy and leave the load ports idle, the
// general-register lookups the other way round: 32 samples by shuffles and 16 by
// loads in each step run side by side, faster than either alone.
void lutAvx2(u8* dst, i32 pitch, i32 width, i32 height, const u8* table)
{
    if (width <= 0 || height <= 0) return;
    const Table256 lookUp(table);
    for (i32 y = 0; y < height; ++y, dst += pitch) {
        i32 x = 0;
        for (; x + 48 <= width; x += 48) {
            __m256i* middle = reinterpret_cast<__m256i*>(dst + x + 8);
            const __m256i v = _mm256_loadu_si256(middle);
            lookUp8At(dst + x, table);
            const __m256i mapped = lookUp(v);
            lookUp8At(dst + x + 40, table);
            _mm256_storeu_si256(middle, mapped);
        }
        lookUpRest(dst, x, width, table);
    }
    _mm256_zeroupper();
}

} // namespace

constinit const LutImplementation lut{{&lutAvx2}, {&lutxyRows}};

} // namespace om::kernels::avx2
