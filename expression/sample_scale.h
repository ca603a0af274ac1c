#pragma once
// How the numbers of an expression relate to a clip's samples.
//
// By default an expression works in the 8-bit scale whatever the clip's depth: a
// sample s of a clip whose largest sample is M reads as x = s * 255 / M, and a result
// r becomes the sample round(r * M / 255), so that "x 2 /" or "x 128 > 255 0 ?" mean
// at 16 bits what they mean at 8. In the clip's own scale (clipscale=true) samples
// and results are taken as they are. At 8 bits both are the identity, so every 8-bit
// table holds the bytes it always held.

#include <cstdint>
#include <vector>

#include "expression/token.h"

namespace om {

struct SampleScale {
    std::int32_t bits = 8; // 8 to 16
    bool own = false;      // the clip's own scale, 0..M

    std::int32_t maximum() const { return (1 << bits) - 1; }
    bool identity() const { return own || bits == 8; }
    // What "range_max" is: the largest sample of the scale in use.
    double rangeMax() const { return own ? maximum() : 255.0; }

    // x (or y) for a sample; a sample above the depth's maximum (which a clip of this
    // depth does not hold) reads as the maximum. s * 255 is exact in a double, so the
    // quotient is rounded once: at 16 bits a sample 257 k reads exactly as k.
    double toVariable(std::uint32_t sample) const
    {
        return identity() ? variable<false>(sample, maximum()) : variable<true>(sample, maximum());
    }

    // A result as a sample: scaled, then below 0 and not-a-number give 0, above the
    // maximum gives the maximum, otherwise rounded half up. At 8 bits this is toByte.
    std::uint16_t toSample(double r) const
    {
        return identity() ? sample<false>(r, maximum()) : sample<true>(r, maximum());
    }

    // The two rules for a known scale, without a branch, so that a loop of them over
    // an array vectorises; `m` is maximum().
    template <bool Scaled>
    static double variable(std::uint32_t sample, double m)
    {
        const double s = static_cast<double>(sample) < m ? static_cast<double>(sample) : m;
        return Scaled ? s * 255.0 / m : s;
    }
    template <bool Scaled>
    static std::uint16_t sample(double r, double m)
    {
        const double v = Scaled ? r * m / 255.0 : r;
        // Rounded before it is limited: a sum after the choice would be a conditional
        // operation, which keeps the loop from vectorising. For 0 < v < m both orders
        // give v + 0.5; from m on the top, m + 0.5, truncates to m.
        const double rounded = v + 0.5, top = m + 0.5;
        const double below = rounded < top ? rounded : top;
        const double limited = v > 0 ? below : 0.0; // below 0 and NaN: 0
        return static_cast<std::uint16_t>(static_cast<std::int32_t>(limited));
    }
};

// The words "range_max" and "bitdepth" as numbers of this scale, for a tokenizer's
// dictionary.
std::vector<Token> depthWords(const SampleScale& scale);

} // namespace om
