#pragma once
// The optimised logic kernels, written once over a vector type V and instantiated by
// logic_sse2.cpp and logic_avx2.cpp with their own instruction sets (internal linkage).

#include <cstdint>

#include "kernels/pointwise/logic.h"
#include "kernels/vector/rows.h"

namespace om::kernels {
namespace {

struct And {
    template <class W>
    static typename W::Vec apply(typename W::Vec a, typename W::Vec b) { return W::and_(a, b); }
};
struct Or {
    template <class W>
    static typename W::Vec apply(typename W::Vec a, typename W::Vec b) { return W::or_(a, b); }
};
struct Xor {
    template <class W>
    static typename W::Vec apply(typename W::Vec a, typename W::Vec b) { return W::xor_(a, b); }
};
struct AndNot { // (NOT a) AND b
    template <class W>
    static typename W::Vec apply(typename W::Vec a, typename W::Vec b) { return W::andnot(a, b); }
};
struct Min {
    template <class W>
    static typename W::Vec apply(typename W::Vec a, typename W::Vec b) { return W::minu8(a, b); }
};
struct Max {
    template <class W>
    static typename W::Vec apply(typename W::Vec a, typename W::Vec b) { return W::maxu8(a, b); }
};

constexpr int logicPrefetchDistance = 384;

// The width is a multiple of 8.
template <class V, class Op>
void combineRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                 std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
        const auto block = [&](std::int32_t x) {
            _mm_prefetch(reinterpret_cast<const char*>(dst + x + logicPrefetchDistance), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(src + x + logicPrefetchDistance), _MM_HINT_T0);
        };
        const auto step = [&]<class W, int n>(std::int32_t x) {
            typename W::Vec r[n];
            for (int k = 0; k < n; ++k) r[k] = Op::template apply<W>(W::load(dst + x + k * W::lanes), W::load(src + x + k * W::lanes));
            for (int k = 0; k < n; ++k) W::store(dst + x + k * W::lanes, r[k]);
        };
        acrossRow<V>(width, block, step);
    }
    V::leave();
}

// Ops in the order of LogicRule; the plain kernels' LogicAndNot has no vector form.
template <class V, class... Ops>
constexpr LogicImplementation makeLogic()
{
    LogicImplementation out{};
    int i = 0;
    ((out.rules[i++] = {&combineRows<V, Ops>, 8}), ...);
    return out;
}

} // namespace
} // namespace om::kernels
