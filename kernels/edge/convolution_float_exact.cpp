#include "kernels/edge/convolution_float_exact.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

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

ExactFloatPlan planFor(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount, double reciprocal)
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

struct CachedPlan {
    std::vector<float> h, v;
    double reciprocal;
    ExactFloatPlan plan;
};

bool sameList(const std::vector<float>& a, const float* b, std::int32_t n)
{
    if (a.size() != static_cast<std::size_t>(n)) return false;
    for (std::int32_t k = 0; k < n; ++k)
        if (std::memcmp(&a[static_cast<std::size_t>(k)], &b[k], sizeof(float)) != 0) return false;
    return true;
}

} // namespace

ExactFloatPlan exactFloatPlan(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount,
                              double reciprocal)
{
    // A few filters of one script share a thread; their plans are kept side by side.
    constexpr std::size_t kept = 8;
    thread_local std::vector<CachedPlan> cache;
    for (const CachedPlan& c : cache)
        if (c.reciprocal == reciprocal && sameList(c.h, h, hcount) && sameList(c.v, v, vcount)) return c.plan;
    if (cache.size() == kept) cache.erase(cache.begin());
    cache.push_back({std::vector<float>(h, h + hcount), std::vector<float>(v, v + vcount), reciprocal,
                     planFor(h, v, hcount, vcount, reciprocal)});
    return cache.back().plan;
}

} // namespace om::kernels::convolution
