#include <immintrin.h>

#include "kernels/pointwise/logic_simd.h"

namespace om::kernels::avx2 {

namespace {

// Each operation on 32 bytes and on 16 (for the row's rest).
struct And {
    static __m256i apply(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
    static __m128i apply(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
};
struct Or {
    static __m256i apply(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
    static __m128i apply(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
};
struct Xor {
    static __m256i apply(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
    static __m128i apply(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
};
struct AndNot { // (NOT a) AND b
    static __m256i apply(__m256i a, __m256i b) { return _mm256_andnot_si256(a, b); }
    static __m128i apply(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }
};
struct Min {
    static __m256i apply(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
    static __m128i apply(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
};
struct Max {
    static __m256i apply(__m256i a, __m256i b) { return _mm256_max_epu8(a, b); }
    static __m128i apply(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
};

constexpr int prefetchDistance = 384;

inline __m256i load32(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store32(std::uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Rows in 64-byte steps, then 32-, 16- and 8-byte steps: the width is a multiple of 8.
template <class Op, LogicPrefetch prefetch>
void combineRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        std::int32_t x = 0;
        for (; x + 64 <= width; x += 64) {
            if constexpr (prefetch == LogicPrefetchRead)
                _mm_prefetch(reinterpret_cast<const char*>(dst + x + prefetchDistance), _MM_HINT_T0);
            if constexpr (prefetch == LogicPrefetchWrite) __builtin_prefetch(dst + x + prefetchDistance, 1);
            if constexpr (prefetch != LogicNoPrefetch)
                _mm_prefetch(reinterpret_cast<const char*>(src + x + prefetchDistance), _MM_HINT_T0);
            const __m256i r0 = Op::apply(load32(dst + x), load32(src + x));
            const __m256i r1 = Op::apply(load32(dst + x + 32), load32(src + x + 32));
            store32(dst + x, r0);
            store32(dst + x + 32, r1);
        }
        if (x + 32 <= width) {
            store32(dst + x, Op::apply(load32(dst + x), load32(src + x)));
            x += 32;
        }
        if (x + 16 <= width) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), Op::apply(a, b));
            x += 16;
        }
        if (x < width) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + x));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), Op::apply(a, b));
        }
    }
    _mm256_zeroupper();
}

// Ops in the order of LogicOperation.
template <class... Ops>
constexpr LogicImplementation makeImplementation()
{
    LogicImplementation out{};
    int i = 0;
    ((out.kernels[i][LogicNoPrefetch] = &combineRows<Ops, LogicNoPrefetch>,
      out.kernels[i][LogicPrefetchRead] = &combineRows<Ops, LogicPrefetchRead>,
      out.kernels[i][LogicPrefetchWrite] = &combineRows<Ops, LogicPrefetchWrite>, ++i),
     ...);
    return out;
}

} // namespace

constinit const LogicImplementation logic = makeImplementation<And, Or, Xor, AndNot, Min, Max>();

} // namespace om::kernels::avx2
