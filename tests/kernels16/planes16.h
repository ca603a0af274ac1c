#pragma once
// 16-bit planes for the kernel tests, the obvious references of every 16-bit rule
// (any value, any depth), and the sweep over guarded and page-protected rectangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/clips.h"
#include "tests/support/sweep.h"

namespace om::test {

struct Plane16 {
    int width = 0, height = 0;
    std::vector<std::uint16_t> samples;

    std::uint16_t at(int x, int y) const { return samples[static_cast<std::size_t>(y) * width + x]; }
    std::uint16_t& at(int x, int y) { return samples[static_cast<std::size_t>(y) * width + x]; }
    // With the rectangle's edge samples standing in for positions outside it.
    int clamped(int x, int y) const { return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1)); }
    bool operator==(const Plane16&) const = default;
};

inline Plane16 random16(int width, int height, int maximum, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Plane16 p{width, height, std::vector<std::uint16_t>(static_cast<std::size_t>(width) * height)};
    // A third of the samples from a few values, so that equal neighbours and ties occur.
    for (std::uint16_t& s : p.samples)
        s = static_cast<std::uint16_t>(rng() % 3 == 0 ? (rng() % 4) * (maximum / 3) : rng() % (maximum + 1u));
    return p;
}

// An 8-bit plane's samples times 257: the 16-bit form of the same picture.
inline Plane16 times257(const PlaneImage& p)
{
    Plane16 out{p.width, p.height, {}};
    for (std::uint8_t s : p.samples) out.samples.push_back(static_cast<std::uint16_t>(s * 257));
    return out;
}

// Native byte order, as the kernels read them.
inline PlaneImage bytesOf(const Plane16& p)
{
    PlaneImage out{p.width * 2, p.height, std::vector<std::uint8_t>(p.samples.size() * 2)};
    if (!p.samples.empty()) std::memcpy(out.samples.data(), p.samples.data(), out.samples.size());
    return out;
}

inline Plane16 samplesOf(const PlaneImage& bytes)
{
    Plane16 out{bytes.width / 2, bytes.height, std::vector<std::uint16_t>(bytes.samples.size() / 2)};
    if (!out.samples.empty()) std::memcpy(out.samples.data(), bytes.samples.data(), out.samples.size() * 2);
    return out;
}

inline Plane16 readRectangle(const std::uint8_t* data, int pitch, int width, int height)
{
    Plane16 out{width, height, std::vector<std::uint16_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        std::memcpy(&out.samples[static_cast<std::size_t>(y) * width], data + static_cast<std::ptrdiff_t>(y) * pitch,
                    static_cast<std::size_t>(width) * 2);
    return out;
}

inline void writeRectangle(const Plane16& p, std::uint8_t* data, int pitch)
{
    for (int y = 0; y < p.height; ++y)
        std::memcpy(data + static_cast<std::ptrdiff_t>(y) * pitch, &p.samples[static_cast<std::size_t>(y) * p.width],
                    static_cast<std::size_t>(p.width) * 2);
}

// A rectangle as the kernels get it: byte pointer and byte pitch.
struct Rect {
    std::uint8_t* data;
    int pitch;
};

// A kernel call: the destination (in place, holding its input) and the sources, all
// width x height samples.
using Call16 = std::function<void(Rect dst, const std::vector<Rect>& sources, int width, int height)>;
// What the call must leave in the destination, from the inputs.
using Reference16 = std::function<Plane16(const Plane16& dst, const std::vector<Plane16>& sources)>;
// Reshapes the random samples of source `index` before a call (sparse masks, ...).
using Shape16 = std::function<void(Plane16& samples, int index)>;

// How many of the sweep's cases a call runs: all of them, or, for a kernel's further
// parameter sets once one set has had them all, the narrow widths, the widths around
// the vector sizes, the wide ones, and fewer heights (every pitch and misalignment).
enum class Coverage { Full, Light };

inline std::vector<SweepCase> casesFor(int widthMultiple, Coverage coverage)
{
    std::vector<SweepCase> out;
    for (const SweepCase& c : sweepCases(widthMultiple, {360, 720})) {
        const bool width = c.width <= 17 || c.width == 31 || c.width == 32 || c.width == 33 || c.width == 64 ||
                           c.width == 71 || c.width >= 128;
        const bool height = c.height <= 3 || c.height == 9;
        if (coverage == Coverage::Full || (width && height)) out.push_back(c);
    }
    return out;
}

// Every sweep case (widths in samples), the destination and `sourceCount` sources in
// guarded buffers of their own pitches and even misalignments, with samples up to
// `maximum`: the result must be the reference's and nothing outside the rectangles
// may change.
inline void sweepGuarded(int widthMultiple, int sourceCount, int maximum, const Call16& call,
                         const Reference16& reference, const Shape16& shape, Coverage coverage = Coverage::Full)
{
    for (const SweepCase& c : casesFor(widthMultiple, coverage)) {
        SCOPED_TRACE(c.describe());
        GuardedPlane dst(c.width * 2, c.height, c.pitch * 2, c.misalign * 2, 1);
        const Plane16 in = random16(c.width, c.height, maximum, 7 + c.width * 131 + c.height);
        dst.load(bytesOf(in));
        std::vector<GuardedPlane> sources;
        std::vector<Plane16> inputs;
        std::vector<Rect> rects;
        for (int s = 0; s < sourceCount; ++s) {
            sources.emplace_back(c.width * 2, c.height, c.pitch * 2 + 6 * (s + 1), ((c.misalign + 3 * s + 1) % 8) * 2,
                                 2 + s);
            inputs.push_back(random16(c.width, c.height, maximum, 91 + s * 7 + c.width * 13 + c.height));
            if (shape) shape(inputs.back(), s);
            sources.back().load(bytesOf(inputs.back()));
        }
        for (GuardedPlane& s : sources) rects.push_back({s.data(), s.pitch()});
        call({dst.data(), dst.pitch()}, rects, c.width, c.height);
        ASSERT_TRUE(dst.guardsIntact());
        for (const GuardedPlane& s : sources) ASSERT_TRUE(s.guardsIntact());
        for (int s = 0; s < sourceCount; ++s) ASSERT_EQ(samplesOf(sources[s].image()), inputs[s]) << "source changed";
        ASSERT_EQ(samplesOf(dst.image()), reference(in, inputs));
    }
}

// Rectangles that start or end against an inaccessible page, the destination and
// each source in turn: any access outside them crashes.
inline void sweepProtected(int widthMultiple, int sourceCount, int maximum, const Call16& call,
                           const Reference16& reference, const Shape16& shape)
{
    using P = ProtectedPlane::Placement;
    for (int width : {1, 4, 7, 8, 16, 24, 40, 72, 136})
        for (int height : {1, 2, 3, 5}) {
            if (width % widthMultiple) continue;
            for (P at : {P::AtStart, P::AtEnd}) {
                SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
                ProtectedPlane dst(width * 2, height, width * 2, at);
                writeRectangle(random16(width, height, maximum, static_cast<std::uint32_t>(width + height)), dst.data(),
                               dst.pitch());
                std::vector<std::unique_ptr<ProtectedPlane>> sources;
                std::vector<Plane16> inputs;
                std::vector<Rect> rects;
                for (int s = 0; s < sourceCount; ++s) {
                    sources.push_back(std::make_unique<ProtectedPlane>(width * 2, height, width * 2 + 16 * s,
                                                                       s % 2 ? P::AtStart : P::AtEnd));
                    Plane16 input = random16(width, height, maximum, static_cast<std::uint32_t>(3 * width + s));
                    if (shape) shape(input, s);
                    writeRectangle(input, sources.back()->data(), sources.back()->pitch());
                    inputs.push_back(readRectangle(sources.back()->data(), sources.back()->pitch(), width, height));
                    rects.push_back({sources.back()->data(), sources.back()->pitch()});
                }
                const Plane16 in = readRectangle(dst.data(), dst.pitch(), width, height);
                call({dst.data(), dst.pitch()}, rects, width, height);
                ASSERT_EQ(readRectangle(dst.data(), dst.pitch(), width, height), reference(in, inputs));
            }
        }
}

// Both sweeps, for one implementation's kernel.
inline void sweep16(int widthMultiple, int sourceCount, int maximum, const Call16& call, const Reference16& reference,
                    const Shape16& shape = {}, Coverage coverage = Coverage::Full)
{
    sweepGuarded(widthMultiple, sourceCount, maximum, call, reference, shape, coverage);
    sweepProtected(widthMultiple, sourceCount, maximum, call, reference, shape);
}

// Every sample through a rule of the sample and its sources' co-located samples.
template <class Rule>
Plane16 pointwise(const Plane16& dst, const std::vector<Plane16>& sources, Rule rule)
{
    Plane16 out = dst;
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
        const int a = sources.size() > 0 ? sources[0].samples[i] : 0, b = sources.size() > 1 ? sources[1].samples[i] : 0;
        out.samples[i] = static_cast<std::uint16_t>(rule(dst.samples[i], a, b));
    }
    return out;
}

// The magnitude of a 3 x 3 matrix at (x, y), |sum| / |divisor| limited to `maximum`.
inline int matrixMagnitude(const Plane16& p, int x, int y, const int (&c)[9], int divisor, int maximum)
{
    long long s = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) s += static_cast<long long>(c[(j + 1) * 3 + i + 1]) * p.clamped(x + i, y + j);
    return static_cast<int>(std::min<long long>(maximum, std::llabs(s) / std::llabs(static_cast<long long>(divisor))));
}

} // namespace om::test
