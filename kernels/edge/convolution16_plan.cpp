/*
 * Chooses on each call the arithmetic the vector rows may use for a pair of coefficient lists, and
 * lends them per-thread working memory. integerPlan proves that the window sums fit 32 bits and
 * derives the divisor; roundedIntegerPlan turns floating-point lists into integers, passes them
 * through integerPlan and adds rounding to the resulting bias. floatReciprocal serves the plain
 * kernel too, so both scale their sums by the same value.
 */
#include "kernels/edge/convolution16_plan.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "kernels/edge/convolution_float_exact.h"

namespace om::kernels::convolution16 {

namespace {

// The enlarged reciprocal of a non-zero |D|, with D's sign; 1 for D = 0 (a zero
// normaliser divides by 1).
double enlargedReciprocal(std::int64_t d)
{
    if (d == 0) return 1.0;
    // Without the step up, 49 times the rounded 1 / 49 falls just under 1 and truncates to 0.
    const double up = std::nextafter(1.0 / static_cast<double>(d < 0 ? -d : d), 2.0);
    return d < 0 ? -up : up;
}

} // namespace

IntegerPlan integerPlan(const std::int32_t* h, const std::int32_t* v, std::int32_t hcount, std::int32_t vcount)
{
    // An early return hands back this default, whose Plain route sends integerRows to the plain
    // kernel.
    IntegerPlan plan;
    std::int64_t hs = 0, vs = 0, ha = 0, va = 0;
    bool nonNegative = true;
    for (std::int32_t k = 0; k < hcount; ++k) {
        if (h[k] < -32767 || h[k] > 32767) return plan; // the multiply-add's range
        hs += h[k];
        ha += h[k] < 0 ? -h[k] : h[k];
        nonNegative &= h[k] >= 0;
    }
    for (std::int32_t i = 0; i < vcount; ++i) {
        const std::int64_t c = v[i];
        if (c < -65535 || c > 65535) return plan; // the vertical multiply's range
        vs += c;
        va += c < 0 ? -c : c;
        nonNegative &= c >= 0;
    }
    // Past 65536 either sum passes both bounds unless the other list is all 0 (then
    // every sum is 0); below it the product is far inside 64 bits.
    if (ha != 0 && va != 0 && (ha > 65536 || va > 65536)) return plan;
    const std::int64_t absProduct = ha * va;
    constexpr std::int64_t limit32 = std::int64_t{1} << 32;
    // Unsigned admits products up to 65537, Signed only up to 32768.
    if (nonNegative && 65535 * absProduct < limit32) plan.route = IntegerRoute::Unsigned;
    else if (65535 * absProduct < limit32 / 2) plan.route = IntegerRoute::Signed;
    else return plan;
    const std::int64_t d = hs * vs;
    plan.scale = enlargedReciprocal(d);
    // Lists 1 2 1 both ways give D = 16 and shift 4; D = 1 gives shift 0, so only -1 means no
    // shift.
    if (plan.route == IntegerRoute::Unsigned && d > 0 && (d & (d - 1)) == 0)
        for (plan.shift = 0; (std::int64_t{1} << plan.shift) != d; ++plan.shift) {}
    plan.bias = static_cast<std::uint32_t>(32768u * static_cast<std::uint32_t>(hs) * static_cast<std::uint32_t>(vs));
    return plan;
}

bool roundedIntegerPlan(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount, std::int32_t* hm,
                        std::int32_t* vm, IntegerPlan& plan)
{
    int sh = 0, sv = 0;
    std::int64_t hs = 0, vs = 0;
    if (!convolution::dyadicList(h, hcount, sh, hs) || !convolution::dyadicList(v, vcount, sv, vs)) return false;
    // The sums of magnitudes are below 2^24 each.
    const std::int64_t p = hs * vs;
    if (p == 0) return false;
    if ((p & (p - 1)) != 0) return false;
    for (std::int32_t k = 0; k < hcount; ++k) {
        if (h[k] < 0) return false;
        hm[k] = static_cast<std::int32_t>(std::ldexp(static_cast<double>(h[k]), sh));
    }
    for (std::int32_t i = 0; i < vcount; ++i) {
        if (v[i] < 0) return false;
        vm[i] = static_cast<std::int32_t>(std::ldexp(static_cast<double>(v[i]), sv));
    }
    plan = integerPlan(hm, vm, hcount, vcount);
    // A power of two can still be too large: P = 2^17 fails the 32-bit bound.
    if (plan.route != IntegerRoute::Unsigned || plan.shift < 0) return false;
    // Shift 4 adds 8, so S = 24 gives 32 >> 4 = 2, which is 1.5 rounded half up; shift 0 has no
    // half step to add.
    if (plan.shift > 0) plan.bias += std::uint32_t{1} << (plan.shift - 1);
    return true;
}

double floatReciprocal(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount)
{
    double normaliser = 0.0;
    for (std::int32_t i = 0; i < vcount; ++i)
        for (std::int32_t k = 0; k < hcount; ++k) normaliser += static_cast<double>(v[i]) * h[k];
    constexpr double largest = std::numeric_limits<float>::max();
    // Converting a double beyond float's range is undefined, so infinities are chosen explicitly;
    // their reciprocal is 0.
    const double narrowed = normaliser > largest    ? std::numeric_limits<double>::infinity()
                            : normaliser < -largest ? -std::numeric_limits<double>::infinity()
                                                    : static_cast<double>(static_cast<float>(normaliser));
    return 1.0 / narrowed;
}

void* scratch(int slot, std::size_t bytes)
{
    struct Area {
        std::unique_ptr<unsigned char[]> storage;
        std::size_t size = 0;
    };
    thread_local Area areas[6];
    Area& a = areas[slot];
    // Growing replaces the block without copying, so pointers taken earlier from the same slot
    // become invalid.
    if (a.size < bytes + 64) {
        a.storage = std::make_unique<unsigned char[]>(bytes + 64);
        a.size = bytes + 64;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(a.storage.get());
    // An address at 16 modulo 64 moves up 48 bytes; the outer remainder keeps an aligned one in
    // place.
    return a.storage.get() + ((64 - at % 64) % 64);
}

} // namespace om::kernels::convolution16
