#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "kernels/edge/convolution16.h"
#include "kernels/edge/convolution16_plan.h"

namespace om {

namespace {

using Sample = std::uint16_t;

// Grown, never shrunk, so that after the first frame of a size no call allocates; one
// set per thread, since a kernel call has nowhere else to keep them.
template <class Acc>
struct Store16 {
    std::vector<Sample> padded;
    std::vector<Acc> ring;   // vcount horizontal rows, row r at (r mod vcount)
    std::vector<Sample> out; // one output row
};

template <class Acc>
Store16<Acc>& storeFor()
{
    thread_local Store16<Acc> store;
    return store;
}

// Each source row is filtered horizontally once into the ring; the window of rows
// y - vcount/2 .. y - vcount/2 + vcount - 1 (edge rows repeated) then gives row y.
// `horizontal(acc, padded)` fills one ring row from a padded source row;
// `vertical(out, rows)` combines the window's ring rows, oldest first.
template <class Acc, class Horizontal, class Vertical>
void run16(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
           std::int32_t hcount, std::int32_t vcount, std::int32_t width, std::int32_t height,
           const Horizontal& horizontal, const Vertical& vertical)
{
    const std::size_t w = static_cast<std::size_t>(width), rows = static_cast<std::size_t>(vcount);
    const std::size_t left = static_cast<std::size_t>(hcount / 2), right = static_cast<std::size_t>(hcount - 1) - left;
    Store16<Acc>& store = storeFor<Acc>();
    if (store.padded.size() < w + left + right) store.padded.resize(w + left + right);
    if (store.ring.size() < rows * w) store.ring.resize(rows * w);
    if (store.out.size() < w) store.out.resize(w);
    Sample* padded = store.padded.data();
    Acc* ring = store.ring.data();
    std::vector<const Acc*> window(rows);

    const auto rowOf = [&](std::int32_t r) { return r < 0 ? 0 : r >= height ? height - 1 : r; };
    const auto filter = [&](std::int32_t r) {
        const auto* s = reinterpret_cast<const Sample*>(src + static_cast<std::ptrdiff_t>(rowOf(r)) * srcPitch);
        for (std::size_t k = 0; k < left; ++k) padded[k] = s[0];
        std::memcpy(padded + left, s, w * sizeof(Sample));
        for (std::size_t k = 0; k < right; ++k) padded[left + w + k] = s[w - 1];
        const std::size_t slot = static_cast<std::size_t>(r - -vcount) % rows; // r + vcount >= 0
        horizontal(ring + slot * w, padded);
    };
    const std::int32_t cv = vcount / 2;
    for (std::int32_t r = -cv; r < -cv + vcount - 1; ++r) filter(r);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int32_t first = y - cv;
        filter(first + vcount - 1);
        for (std::size_t i = 0; i < rows; ++i)
            window[i] = ring + (static_cast<std::size_t>(first + vcount) + i) % rows * w;
        vertical(store.out.data(), window.data());
        std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * dstPitch, store.out.data(), w * sizeof(Sample));
    }
}

// Non-negative lists whose every sum stays below 2^32 (65535 x sum(h) x sum(v) < 2^32):
// 32-bit sums, which the compiler vectorises, and the quotient as the sum times a
// slightly enlarged 1 / D, truncated. That product is never below S / D and exceeds it
// by less than S x 2^-52 < 2^-20, while an S / D that is not an integer lies at least
// 1 / D > 2^-16 below the next integer: the truncation is the exact quotient.
bool smallLists(const std::int32_t* h, const std::int32_t* v, std::int32_t hcount, std::int32_t vcount,
                std::uint64_t& d)
{
    std::uint64_t hs = 0, vs = 0;
    for (std::int32_t k = 0; k < hcount; ++k) {
        if (h[k] < 0) return false;
        hs += static_cast<std::uint64_t>(h[k]);
    }
    for (std::int32_t i = 0; i < vcount; ++i) {
        if (v[i] < 0) return false;
        vs += static_cast<std::uint64_t>(v[i]);
    }
    if (hs == 0 || vs == 0 || hs > 65536 || vs > 65536) return false;
    d = hs * vs;
    return 65535 * d < (std::uint64_t{1} << 32);
}

void convolution16Small(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                        const std::int32_t* h, const std::int32_t* v, std::int32_t hcount, std::int32_t vcount,
                        std::int32_t width, std::int32_t height, std::int32_t maximum, std::uint64_t d)
{
    using U = std::uint32_t;
    const double scale = std::nextafter(1.0 / static_cast<double>(d), 2.0);
    const std::size_t w = static_cast<std::size_t>(width);
    const U top = static_cast<U>(maximum);
    thread_local std::vector<U> sums;
    if (sums.size() < w) sums.resize(w);
    U* acc = sums.data();
    run16<U>(
        dst, dstPitch, src, srcPitch, hcount, vcount, width, height,
        [&](U* f, const Sample* p) {
            const U c0 = static_cast<U>(h[0]);
            for (std::size_t x = 0; x < w; ++x) f[x] = c0 * p[x];
            for (std::int32_t k = 1; k < hcount; ++k) {
                const U c = static_cast<U>(h[k]);
                const Sample* q = p + k;
                for (std::size_t x = 0; x < w; ++x) f[x] += c * q[x];
            }
        },
        [&](Sample* out, const U* const* rows) {
            // Row by row, so that each loop runs along the samples and vectorises.
            U* s = acc;
            const U c0 = static_cast<U>(v[0]);
            for (std::size_t x = 0; x < w; ++x) s[x] = c0 * rows[0][x];
            for (std::int32_t i = 1; i < vcount; ++i) {
                const U c = static_cast<U>(v[i]);
                const U* r = rows[i];
                for (std::size_t x = 0; x < w; ++x) s[x] += c * r[x];
            }
            for (std::size_t x = 0; x < w; ++x) {
                const U q = static_cast<U>(static_cast<double>(s[x]) * scale);
                out[x] = static_cast<Sample>(q < top ? q : top);
            }
        });
}

void convolution16Int(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                      const std::int32_t* h, const std::int32_t* v, std::int32_t hcount, std::int32_t vcount,
                      std::int32_t width, std::int32_t height, std::int32_t maximum)
{
    if (width <= 0 || height <= 0 || hcount <= 0 || vcount <= 0) return;
    if (std::uint64_t small = 0; smallLists(h, v, hcount, vcount, small))
        return convolution16Small(dst, dstPitch, src, srcPitch, h, v, hcount, vcount, width, height, maximum, small);
    using U = std::uint64_t;
    // Unsigned arithmetic: wrapping is defined, and the sum's two's complement form is
    // the signed sum wherever that fits 64 bits.
    U hs = 0, vs = 0;
    for (std::int32_t k = 0; k < hcount; ++k) hs += static_cast<U>(static_cast<std::int64_t>(h[k]));
    for (std::int32_t i = 0; i < vcount; ++i) vs += static_cast<U>(static_cast<std::int64_t>(v[i]));
    const auto d = static_cast<std::int64_t>(hs * vs);
    const std::size_t w = static_cast<std::size_t>(width);
    const auto limit = [&](std::int64_t s) -> Sample {
        std::int64_t q;
        if (d == 0) q = s;
        else if (d == -1) q = s == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -s;
        else q = s / d;
        return static_cast<Sample>(q < 0 ? 0 : q > maximum ? maximum : q);
    };
    run16<U>(
        dst, dstPitch, src, srcPitch, hcount, vcount, width, height,
        [&](U* f, const Sample* p) {
            for (std::size_t x = 0; x < w; ++x) f[x] = 0;
            for (std::int32_t k = 0; k < hcount; ++k) {
                const U c = static_cast<U>(static_cast<std::int64_t>(h[k]));
                const Sample* q = p + k;
                for (std::size_t x = 0; x < w; ++x) f[x] += c * q[x];
            }
        },
        [&](Sample* out, const U* const* rows) {
            for (std::size_t x = 0; x < w; ++x) {
                U s = 0;
                for (std::int32_t i = 0; i < vcount; ++i) s += static_cast<U>(static_cast<std::int64_t>(v[i])) * rows[i][x];
                out[x] = limit(static_cast<std::int64_t>(s));
            }
        });
}

// Below 0 gives 0, above the maximum the maximum, otherwise rounded half up;
// not-a-number 0.
inline Sample roundedSample(double value, double maximum)
{
    if (!(value >= 0.0)) return 0;
    if (value > maximum) return static_cast<Sample>(maximum);
    return static_cast<Sample>(static_cast<std::int32_t>(value + 0.5));
}

void convolution16Float(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src, std::int32_t srcPitch,
                        const float* h, const float* v, std::int32_t hcount, std::int32_t vcount, std::int32_t width,
                        std::int32_t height, std::int32_t maximum)
{
    if (width <= 0 || height <= 0 || hcount <= 0 || vcount <= 0) return;
    const double reciprocal = kernels::convolution16::floatReciprocal(h, v, hcount, vcount);
    // A value at or just below maximum + 0.5 rounds to the maximum; anything above is
    // limited to it, so the limit is the maximum itself.
    const double top = static_cast<double>(maximum);
    const std::size_t w = static_cast<std::size_t>(width);
    run16<double>(
        dst, dstPitch, src, srcPitch, hcount, vcount, width, height,
        [&](double* f, const Sample* p) {
            for (std::size_t x = 0; x < w; ++x) f[x] = 0.0;
            for (std::int32_t k = 0; k < hcount; ++k) {
                const double c = h[k];
                const Sample* q = p + k;
                for (std::size_t x = 0; x < w; ++x) f[x] += c * q[x];
            }
        },
        [&](Sample* out, const double* const* rows) {
            for (std::size_t x = 0; x < w; ++x) {
                double s = 0.0;
                for (std::int32_t i = 0; i < vcount; ++i) s += static_cast<double>(v[i]) * rows[i][x];
                out[x] = roundedSample(s * reciprocal, top);
            }
        });
}

} // namespace

namespace kernels::plain {
constinit const Convolution16Implementation convolution16{{&convolution16Int}, {&convolution16Float}};
}

} // namespace om
