#include "kernels/edge/convolution_float_exact.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernels/edge/convolution.h"

namespace om::kernels::convolution {

namespace {

// Values A can take are checked one by one for the single-precision rounding step
// only up to this many; beyond, the step stays in double precision.
constexpr std::int64_t maxCheckedValues = std::int64_t{1} << 18;
constexpr std::int64_t exactLimit = std::int64_t{1} << 24; // float's integer range
constexpr int maxShift = 24;

// The list as integers m_k = c_k x 2^shift with the smallest shift that makes every one
// an integer; false for a value that is not finite or needs a finer step.
bool dyadic(const float* c, std::int32_t n, int& shift, std::int64_t& absSum)
{
    shift = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        if (!std::isfinite(c[k])) return false;
        int s = 0;
        while (s <= maxShift && std::ldexp(static_cast<double>(c[k]), s) != std::floor(std::ldexp(static_cast<double>(c[k]), s)))
            ++s;
        if (s > maxShift) return false;
        shift = s > shift ? s : shift;
    }
    // Summed in double (exact below 2^53) and compared before any conversion, since a
    // coefficient may be far beyond the integer range.
    double sum = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        sum += std::fabs(std::ldexp(static_cast<double>(c[k]), shift));
        if (sum >= static_cast<double>(exactLimit)) return false;
    }
    absSum = static_cast<std::int64_t>(sum);
    return true;
}

// The filter's rounding in double precision: below 0 gives 0, above 255 gives 255,
// otherwise rounded half up; not-a-number gives 0.
std::uint8_t roundedByteInDouble(double v)
{
    double t = v + 0.5;
    t = v > 255.0 ? 255.0 : t;
    t = v >= 0.0 ? t : 0.0;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(t));
}

// The list's integers m_k = c_k x 2^shift, where each is 0..65535.
bool nonNegativeIntegers(const float* c, std::int32_t n, int shift, std::vector<std::uint16_t>& out)
{
    out.clear();
    for (std::int32_t k = 0; k < n; ++k) {
        const double m = std::ldexp(static_cast<double>(c[k]), shift);
        if (!(m >= 0) || m > 65535) return false;
        out.push_back(static_cast<std::uint16_t>(m));
    }
    return true;
}

} // namespace

ExactFloatPlan exactFloatPlan(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount,
                              double reciprocal)
{
    ExactFloatPlan plan;
    plan.reciprocal = reciprocal;
    int sh = 0, sv = 0;
    std::int64_t hm = 0, vm = 0;
    if (!dyadic(h, hcount, sh, hm) || !dyadic(v, vcount, sv, vm)) return plan;
    const std::int64_t j = 255 * hm * vm; // hm, vm < 2^24: no overflow
    if (j >= exactLimit) return plan;
    plan.usable = true;
    if (2 * j + 2 > maxCheckedValues) return plan;

    const float r = static_cast<float>(reciprocal);
    const auto agrees = [&](float a) {
        return roundedByteInFloat(a, r) == roundedByteInDouble(static_cast<double>(a) * reciprocal);
    };
    if (!agrees(-0.0f)) return plan;
    for (std::int64_t i = -j; i <= j; ++i)
        if (!agrees(std::ldexp(static_cast<float>(i), -(sh + sv)))) return plan;
    plan.finalInFloat = true;
    plan.reciprocalFloat = r;
    return plan;
}

bool dyadicList(const float* c, std::int32_t n, int& shift, std::int64_t& absSum)
{
    return dyadic(c, n, shift, absSum);
}

bool sumsExactInFloat(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount, std::int64_t largest)
{
    int sh = 0, sv = 0;
    std::int64_t hm = 0, vm = 0;
    if (!dyadic(h, hcount, sh, hm) || !dyadic(v, vcount, sv, vm)) return false;
    // hm, vm < 2^24: hm x vm < 2^48, and the comparison is made before multiplying by
    // `largest`.
    return hm * vm < exactLimit && largest * hm * vm < exactLimit;
}

bool integerFloatRoute(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount, double reciprocal,
                       std::vector<std::uint16_t>& h16, std::vector<std::uint16_t>& v16, Divider16& rounding)
{
    int sh = 0, sv = 0;
    std::int64_t hm = 0, vm = 0;
    if (!dyadic(h, hcount, sh, hm) || !dyadic(v, vcount, sv, vm)) return false;
    const std::int64_t d = hm * vm, j = 255 * d; // hm, vm < 2^24
    if (d == 0 || j > 65535) return false;
    if (!nonNegativeIntegers(h, hcount, sh, h16) || !nonNegativeIntegers(v, vcount, sv, v16)) return false;

    // The byte of every sum i x 2^-(sh + sv), i = 0..J, as the double sums give it.
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(j) + 1);
    for (std::int64_t i = 0; i <= j; ++i)
        expected[static_cast<std::size_t>(i)] =
            roundedByteInDouble(std::ldexp(static_cast<double>(i), -(sh + sv)) * reciprocal);
    const auto gives = [&](const Divider16& q) {
        if (j + q.bias > 65535) return false;
        for (std::int64_t i = 0; i <= j; ++i) {
            const std::uint64_t a = static_cast<std::uint64_t>(i + q.bias);
            const std::uint64_t r = q.powerOfTwo ? a >> q.shift : (a * q.multiplier) >> q.shift;
            if (r != expected[static_cast<std::size_t>(i)]) return false;
        }
        return true;
    };
    // The sum over d rounded half up is the usual answer: a shift where d is a power of
    // two, otherwise a multiplier; both biases of an odd d are tried.
    if ((d & (d - 1)) == 0) {
        const int n = std::countr_zero(static_cast<std::uint64_t>(d));
        rounding = Divider16{1, n, true, static_cast<std::uint16_t>(n > 0 ? d / 2 : 0)};
        return gives(rounding);
    }
    for (const std::int64_t bias : {d / 2, (d - 1) / 2})
        for (std::int32_t shift = 16; shift <= 24; ++shift) {
            const std::int64_t m = ((std::int64_t{1} << shift) + d - 1) / d;
            if (m > 65535) break;
            rounding = Divider16{static_cast<std::uint32_t>(m), shift, false, static_cast<std::uint16_t>(bias)};
            if (gives(rounding)) return true;
        }
    return false;
}

} // namespace om::kernels::convolution
