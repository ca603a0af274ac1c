#pragma once
// When the floating-point convolution may take its sums in single precision.
//
// The floating-point mode sums in double precision, stores each horizontal sum as a
// float and rounds A x (1 / Df) to a byte. When every coefficient is a small dyadic
// number m x 2^-s (1, 2, 0.25, 0.5, ...) with 255 x sum|m_h| x sum|m_v| < 2^24, every
// product and every partial sum of both passes is a multiple of 2^-s below 2^24 x
// 2^-s: exact in double and in float alike. The horizontal sums then need no
// rounding to be stored, and A is the exact value whatever the order of the terms,
// so float lanes give the very sums the double computation gives.
//
// The last step, rounding A x (1 / Df), is still taken in double precision, unless
// the same step in single precision (x = A x r, t = x + 0.5, limited to 0..255 and
// truncated, r = 1 / Df as a float) was checked to give the same byte for every value
// A can take (the integers -J..J times 2^-s, J = 255 x sum|m_h| x sum|m_v|, and -0).
//
// Where the lists' integers m are all non-negative and J < 2^16, the sums need no float
// at all: 16-bit integer sums of m give A x 2^s exactly (every partial sum lies in
// 0..J), and the byte A rounds to is a function of that integer alone. That function
// is then checked, for every integer 0..J, to be one 16-bit division with a rounding
// bias, ((A x 2^s + bias) x multiplier) >> shift, against the double-precision
// rounding itself; the integer rows then give the very bytes of the double sums.

#include <cstdint>
#include <vector>

namespace om::kernels::convolution {

struct ExactFloatPlan {
    bool usable = false;        // the sums are exact in float lanes
    bool finalInFloat = false;  // the rounding step may be taken in single precision
    float reciprocalFloat = 0;  // r for the single-precision step
    double reciprocal = 0;      // 1 / Df, for the double-precision step
};

// The plan for these coefficient lists and this reciprocal.
ExactFloatPlan exactFloatPlan(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount,
                              double reciprocal);

// The list as integers m_k = c_k x 2^shift (the smallest such shift, at most 24) with
// the sum of their magnitudes below 2^24; false where there are none.
bool dyadicList(const float* c, std::int32_t n, int& shift, std::int64_t& absSum);

// Whether every product and partial sum of both passes is exact in float lanes for
// samples up to `largest` (255 above; 65535 for the 16-bit kernels, whatever the
// depth, since a plane may hold samples above it).
bool sumsExactInFloat(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount,
                      std::int64_t largest);

struct Divider16;

// The 16-bit integer route: true, with the lists' integers and the division that
// rounds their sums, where it gives the double-precision bytes for every sum.
bool integerFloatRoute(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount, double reciprocal,
                       std::vector<std::uint16_t>& h16, std::vector<std::uint16_t>& v16, Divider16& rounding);

// The single-precision rounding step the plan checks; the optimised rows compute it
// lane by lane with the same operations (min and max as the vector instructions
// define them). Internal linkage: a copy built for another instruction set must never
// stand in for this one.
static inline std::uint8_t roundedByteInFloat(float a, float r)
{
    const float x = a * r;
    float t = x + 0.5f;
    t = t > 0.0f ? t : 0.0f; // not-a-number gives 0
    t = t < 255.0f ? t : 255.0f;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(t));
}

} // namespace om::kernels::convolution
