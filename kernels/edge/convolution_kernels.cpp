#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kernels/edge/convolution.h"
#include "kernels/edge/convolution_float_exact.h"

namespace om {

namespace {

using kernels::convolution::Divider16;
using kernels::convolution::RowOperations;

// ---- working store -------------------------------------------------------------
// The kernels' buffers outlive the call, so that after the first frame of a size no
// frame allocates; one set per thread, since a kernel call has nowhere else to keep
// them. Nothing in them carries from one call to the next.

template <class T>
T* sized(std::vector<T>& v, std::size_t n)
{
    if (v.size() < n) v.resize(n);
    return v.data();
}

// vcount rows of one accumulator per column. Window position k is ring row
// (head + k) mod vcount; `window` lists the ring rows twice over, so that the
// window of any head is vcount consecutive entries.
template <class Acc>
struct RowRing {
    std::vector<Acc> storage;
    std::vector<const Acc*> window;
    std::vector<Acc> scratch; // accumulators of windows longer than the unrolled passes
};

template <class Acc>
RowRing<Acc>& ringFor()
{
    thread_local RowRing<Acc> ring;
    return ring;
}

std::vector<std::uint8_t>& paddedRow()
{
    thread_local std::vector<std::uint8_t> row;
    return row;
}

std::vector<double>& doubleScratch()
{
    thread_local std::vector<double> acc;
    return acc;
}

// Source row r with hcount / 2 copies of its first sample before it and the rest of
// the window's reach in copies of its last sample after it.
void padRow(std::uint8_t* padded, const std::uint8_t* row, std::size_t width, std::int32_t hcount)
{
    const std::size_t left = static_cast<std::size_t>(hcount / 2);
    const std::size_t right = static_cast<std::size_t>(hcount - 1) - left;
    std::memset(padded, row[0], left);
    std::memcpy(padded + left, row, width);
    std::memset(padded + left + width, row[width - 1], right);
}

// The order of work shared by all modes: each source row is filtered horizontally
// once into the ring (the edge rows once per use), then the window's rows give one
// output row. `horizontal(ringRow, paddedRow)`, `vertical(dstRow, windowRows)`.
template <class Acc, class Horizontal, class Vertical>
void runRows(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
             std::int32_t hcount, std::int32_t vcount, std::int32_t width, std::int32_t height,
             Horizontal&& horizontal, Vertical&& vertical)
{
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t rows = static_cast<std::size_t>(vcount);
    RowRing<Acc>& ring = ringFor<Acc>();
    Acc* storage = sized(ring.storage, rows * w);
    const Acc** window = sized(ring.window, 2 * rows);
    for (std::size_t j = 0; j < 2 * rows; ++j) window[j] = storage + (j % rows) * w;
    std::uint8_t* padded = sized(paddedRow(), w + static_cast<std::size_t>(hcount) - 1);

    const std::int32_t cv = vcount / 2;
    const auto filterRow = [&](std::int32_t r, std::size_t ringRow) {
        r = r < 0 ? 0 : r >= height ? height - 1 : r;
        padRow(padded, src + static_cast<std::ptrdiff_t>(r) * srcPitch, w, hcount);
        horizontal(storage + ringRow * w, padded);
    };
    for (std::int32_t k = 0; k < vcount - 1; ++k) filterRow(k - cv, static_cast<std::size_t>(k));
    std::size_t head = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        // The source row of the next step is asked for one step ahead: a plane larger
        // than the second-level cache otherwise waits on each of its lines.
        const std::int32_t next = y - cv + vcount < height ? y - cv + vcount : height - 1;
        if (next >= 0) {
            const std::uint8_t* ahead = src + static_cast<std::ptrdiff_t>(next) * srcPitch;
            for (std::size_t x = 0; x < w; x += 64) __builtin_prefetch(ahead + x);
        }
        filterRow(y - cv + vcount - 1, (head + rows - 1) % rows);
        vertical(dst + static_cast<std::ptrdiff_t>(y) * dstPitch, window + head);
        head = head + 1 == rows ? 0 : head + 1;
    }
}

// ---- integer mode --------------------------------------------------------------

// The 16-bit route: each list of one sign (negating a list of non-positive
// coefficients negates both the sum and the normaliser, so the quotient stays) and
// every possible sum below 2^16. Then the normaliser D = sum(h) * sum(v) is at most
// 257 and no quotient passes 255.
struct SmallPlan {
    bool usable = false;
    std::int64_t hsum = 0, vsum = 0;
    Divider16 divider;
};

bool oneSign(const std::int32_t* c, std::int32_t n, std::int64_t& sum)
{
    bool nonNegative = true, nonPositive = true;
    std::int64_t s = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        nonNegative &= c[k] >= 0;
        nonPositive &= c[k] <= 0;
        s += c[k] < 0 ? -static_cast<std::int64_t>(c[k]) : c[k];
        if (s > 65535) return false;
    }
    sum = s;
    return nonNegative || nonPositive;
}

// (a * m) >> L equals a / D rounded down for every a up to 255 * D when the rounding
// error of m = ceil(2^L / D) stays below one step: a * (m * D - 2^L) < 2^L.
bool findDivider(std::int64_t d, Divider16& out)
{
    if ((d & (d - 1)) == 0) {
        out = Divider16{1, static_cast<std::int32_t>(std::countr_zero(static_cast<std::uint64_t>(d))), true};
        return true;
    }
    for (std::int32_t shift = 24; shift >= 16; --shift) {
        const std::int64_t m = ((std::int64_t{1} << shift) + d - 1) / d;
        if (m > 65535) continue;
        const std::int64_t error = m * d - (std::int64_t{1} << shift);
        if (255 * d * error < (std::int64_t{1} << shift)) {
            out = Divider16{static_cast<std::uint32_t>(m), shift, false};
            return true;
        }
    }
    return false;
}

SmallPlan smallPlan(const std::int32_t* h, const std::int32_t* v, std::int32_t hcount, std::int32_t vcount)
{
    SmallPlan plan;
    if (!oneSign(h, hcount, plan.hsum) || !oneSign(v, vcount, plan.vsum)) return plan;
    if (plan.hsum == 0 || plan.vsum == 0 || 255 * plan.hsum * plan.vsum > 65535) return plan;
    plan.usable = findDivider(plan.hsum * plan.vsum, plan.divider);
    return plan;
}

std::vector<std::uint16_t>& magnitudes(int list)
{
    thread_local std::vector<std::uint16_t> lists[2];
    return lists[list];
}

const std::uint16_t* magnitudesOf(const std::int32_t* c, std::int32_t n, int list)
{
    std::uint16_t* out = sized(magnitudes(list), static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) out[k] = static_cast<std::uint16_t>(c[k] < 0 ? -c[k] : c[k]);
    return out;
}

// The general route's scale: a slightly enlarged 1 / |D| with the sign of D, so that
// truncating sum * scale gives the truncated quotient exactly (every sum and divisor
// is below 2^32, far inside double precision's margin). A zero normaliser divides by 1.
double quotientScale(std::int32_t d)
{
    if (d == 0) return 1.0;
    const double magnitude = d < 0 ? -static_cast<double>(d) : static_cast<double>(d);
    const double up = std::nextafter(1.0 / magnitude, 2.0);
    return d < 0 ? -up : up;
}

std::uint32_t wrappingSum(const std::int32_t* c, std::int32_t n)
{
    std::uint32_t s = 0;
    for (std::int32_t k = 0; k < n; ++k) s += static_cast<std::uint32_t>(c[k]);
    return s;
}

} // namespace

float floatCoefficient(double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest) return std::numeric_limits<float>::infinity();
    if (value < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

void convolutionIntWith(const RowOperations& ops, std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                        std::int32_t srcPitch, const std::int32_t* h, const std::int32_t* v, std::int32_t hcount,
                        std::int32_t vcount, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0 || hcount <= 0 || vcount <= 0) return;
    const SmallPlan plan = smallPlan(h, v, hcount, vcount);
    if (plan.usable) {
        const std::uint16_t* h16 = magnitudesOf(h, hcount, 0);
        const std::uint16_t* v16 = magnitudesOf(v, vcount, 1);
        std::uint16_t* acc = sized(ringFor<std::uint16_t>().scratch, static_cast<std::size_t>(width));
        runRows<std::uint16_t>(
            dst, dstPitch, src, srcPitch, hcount, vcount, width, height,
            [&](std::uint16_t* f, const std::uint8_t* p) { ops.horizontal16(f, p, h16, hcount, width); },
            [&](std::uint8_t* out, const std::uint16_t* const* rows) {
                ops.vertical16(out, rows, v16, vcount, width, plan.divider, acc);
            });
        return;
    }
    const std::int32_t d = static_cast<std::int32_t>(wrappingSum(h, hcount) * wrappingSum(v, vcount));
    const double scale = quotientScale(d);
    std::uint32_t* acc = sized(ringFor<std::uint32_t>().scratch, static_cast<std::size_t>(width));
    runRows<std::uint32_t>(
        dst, dstPitch, src, srcPitch, hcount, vcount, width, height,
        [&](std::uint32_t* f, const std::uint8_t* p) { ops.horizontal32(f, p, h, hcount, width); },
        [&](std::uint8_t* out, const std::uint32_t* const* rows) {
            ops.vertical32(out, rows, v, vcount, width, scale, acc);
        });
}

FloatConvolutionPlan floatConvolutionPlan(const float* h, const float* v, std::int32_t hcount, std::int32_t vcount)
{
    FloatConvolutionPlan plan;
    double normaliser = 0.0;
    for (std::int32_t i = 0; i < vcount; ++i)
        for (std::int32_t k = 0; k < hcount; ++k) normaliser += static_cast<double>(v[i]) * h[k];
    // A zero normaliser gives an infinite reciprocal: 255 where the sum is positive.
    const double reciprocal = 1.0 / static_cast<double>(floatCoefficient(normaliser));
    plan.exact = kernels::convolution::exactFloatPlan(h, v, hcount, vcount, reciprocal);
    plan.integerSums =
        kernels::convolution::integerFloatRoute(h, v, hcount, vcount, reciprocal, plan.h16, plan.v16, plan.rounding);
    return plan;
}

void convolutionFloatWith(const RowOperations& ops, std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                          std::int32_t srcPitch, const float* h, const float* v, std::int32_t hcount,
                          std::int32_t vcount, std::int32_t width, std::int32_t height,
                          const FloatConvolutionPlan& plan)
{
    if (width <= 0 || height <= 0 || hcount <= 0 || vcount <= 0) return;
    if (plan.integerSums) {
        std::uint16_t* acc = sized(ringFor<std::uint16_t>().scratch, static_cast<std::size_t>(width));
        runRows<std::uint16_t>(
            dst, dstPitch, src, srcPitch, hcount, vcount, width, height,
            [&](std::uint16_t* f, const std::uint8_t* p) { ops.horizontal16(f, p, plan.h16.data(), hcount, width); },
            [&](std::uint8_t* out, const std::uint16_t* const* rows) {
                ops.vertical16(out, rows, plan.v16.data(), vcount, width, plan.rounding, acc);
            });
        return;
    }
    if (ops.horizontalFloatExact && plan.exact.usable) {
        runRows<float>(
            dst, dstPitch, src, srcPitch, hcount, vcount, width, height,
            [&](float* f, const std::uint8_t* p) { ops.horizontalFloatExact(f, p, h, hcount, width); },
            [&](std::uint8_t* out, const float* const* rows) {
                ops.verticalFloatExact(out, rows, v, vcount, width, plan.exact);
            });
        return;
    }
    double* acc = sized(doubleScratch(), static_cast<std::size_t>(width));
    runRows<float>(
        dst, dstPitch, src, srcPitch, hcount, vcount, width, height,
        [&](float* f, const std::uint8_t* p) { ops.horizontalFloat(f, p, h, hcount, width, acc); },
        [&](std::uint8_t* out, const float* const* rows) {
            ops.verticalFloat(out, rows, v, vcount, width, plan.exact.reciprocal, acc);
        });
}

} // namespace om
