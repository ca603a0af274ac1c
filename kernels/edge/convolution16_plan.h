#pragma once
// How the vector 16-bit convolution sums and divides for given coefficient lists,
// decided on each call (a pass over the lists), and the working memory of its rows.
// Built for the baseline processor: the vector files use nothing from the standard
// library of their own, so that no copy compiled for a wider instruction set can
// stand in for this one.
//
// Integer lists, in 32-bit lanes. The horizontal pass multiplies pairs of
// neighbouring samples by pairs of coefficients (a 16-bit multiply-add), so each
// sample is taken as the signed p - 32768 and each horizontal coefficient must lie in
// -32767..32767: a pair's sum is then at most 2 x 32767 x 32768 < 2^31; the vertical
// pass multiplies the 32-bit sums by |v| (at most 65535) and adds or subtracts. The
// horizontal sums are f - 32768 sum(h), the window's sum S - 32768 sum(h) sum(v), all
// modulo 2^32; adding back `bias` gives S modulo 2^32, which is S itself wherever the
// route proves its range:
//  - Unsigned: non-negative lists with 65535 sum(h) sum(v) < 2^32, so 0 <= S < 2^32.
//  - Signed: 65535 sum|h| sum|v| < 2^31, so S is a 32-bit signed value.
// The quotient is S times D's slightly enlarged reciprocal (1 for D = 0), truncated,
// in double precision, with D = sum(h) sum(v): the product exceeds |S / D| by less
// than 2^32 x 2^-51 = 2^-19, while a quotient that is not an integer lies at least
// 1 / |D| >= 2^-17 (|D| < 2^17 on both routes) below the next one, so truncation gives
// the exact quotient, toward zero (a negative one is limited to 0 anyway). Where D is
// a power of two on the unsigned route a shift gives it. Any other list takes the
// plain kernel, whose 64-bit sums it needs.

#include <cstddef>
#include <cstdint>

namespace om::kernels::convolution16 {

enum class IntegerRoute { Plain, Unsigned, Signed };

struct IntegerPlan {
    IntegerRoute route = IntegerRoute::Plain;
    std::int32_t shift = -1;  // D = 2^shift on the unsigned route, otherwise -1
    double scale = 1.0;       // the enlarged 1 / D, with D's sign
    std::uint32_t bias = 0;   // 32768 sum(h) sum(v) modulo 2^32
};

IntegerPlan integerPlan(const std::int32_t* h, const std::int32_t* v, std::int32_t hcount, std::int32_t vcount);

// Floating-point lists of non-negative dyadic coefficients c = m x 2^-s whose integers
// m take the unsigned route and whose P = sum(m_h) sum(m_v) is a power of two 2^n.
// The plain kernel's double sums are then exact (A = S x 2^-(sh + sv), S the
// integers' window sum), its normaliser is exactly the power of two P x 2^-(sh + sv),
// so A x (1 / Df) = S / 2^n exactly, and adding 0.5 is exact too: the sample is
// (S + 2^(n-1)) >> n (S for n = 0), at most 65535, which the unsigned route computes
// with the half step in its bias: 65535 P < 2^32 makes n <= 16, so S + 2^(n-1) <=
// 65535.5 x 2^n < 2^32. True with the plan and the integers in hm and vm (hcount and
// vcount of them).
bool roundedIntegerPlan(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount, std::int32_t* hm,
                        std::int32_t* vm, IntegerPlan& plan);

// The floating-point lists' 1 / Df: the normaliser summed in double, taken to single
// precision (values beyond its range becoming infinities), its reciprocal in double.
double floatReciprocal(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount);

// `bytes` bytes of working memory in slot 0..5 for this thread, 64-byte aligned,
// grown and never shrunk, so that after the first frame of a size no call allocates.
// Nothing in it carries from one call to the next.
void* scratch(int slot, std::size_t bytes);

} // namespace om::kernels::convolution16
