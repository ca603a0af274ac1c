// Every motion kernel the processor runs, over the sweep's rectangles: the decision at
// the exact boundary of the sum, the mask by the variant's own threshold rule, the
// fill, and nothing touched outside the rectangles.

#include <gtest/gtest.h>

#include <random>

#include "filters/temporal/motion.h"
#include "kernels/map_thresholds.h"
#include "tests/support/implementations.h"
#include "tests/support/sweep.h"

namespace om {
namespace {

using test::PlaneImage;

// Runs the motion kernels against results worked out sample by sample. A kernel compares the
// current rectangle with the previous one, overwrites the current one with a mask or a fill value
// and returns 1 for a scene change. variants() flattens the implementation table into one entry
// per kernel and threshold rule, and the three tests loop over that list. Because the kernels work
// in place, the tests restore or rebuild the current samples before each call.
struct Variant {
    const char* name;
    MotionKernel kernel;
    int widthMultiple;
    bool optimisedRule;
};

// A null kernel means the implementation lacks that rule, so it adds no entry. optimisedRule tells
// expectedResult which reference function to use.
std::vector<Variant> variants()
{
    std::vector<Variant> out;
    for (const auto& [name, impl] : test::implementations(kernels::motionTable)) {
        if (impl->plainRule.kernel) out.push_back({name, impl->plainRule.kernel, impl->plainRule.widthMultiple, false});
        if (impl->pairedRule.kernel)
            out.push_back({name, impl->pairedRule.kernel, impl->pairedRule.widthMultiple, true});
    }
    return out;
}

constexpr int thT = 10;
constexpr std::uint8_t scValue = 0x3C;

// A previous frame whose absolute differences from `current` sum exactly to target
// (which must be at most 128 per sample): random differences around thT, then
// corrected sample by sample.
PlaneImage previousWithSum(const PlaneImage& current, std::uint64_t target, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    const std::size_t n = current.samples.size();
    std::vector<int> diff(n);
    std::uint64_t sum = 0;
    for (int& d : diff) sum += static_cast<std::uint64_t>(d = static_cast<int>(rng() % (2 * thT + 30)));
    // Stops once the sum fits, so later samples keep their random differences. These start between
    // 0 and 49, about 24 on average, so larger rectangles mostly need subtracting to get down to
    // 10 per sample.
    for (std::size_t i = 0; i < n && sum != target; ++i) {
        const int room = 128 - diff[i];
        if (sum < target) {
            const int add = static_cast<int>(std::min<std::uint64_t>(target - sum, static_cast<std::uint64_t>(room)));
            diff[i] += add;
            sum += static_cast<std::uint64_t>(add);
        } else {
            const int sub = static_cast<int>(std::min<std::uint64_t>(sum - target, static_cast<std::uint64_t>(diff[i])));
            diff[i] -= sub;
            sum -= static_cast<std::uint64_t>(sub);
        }
    }
    PlaneImage out = current;
    for (std::size_t i = 0; i < n; ++i) {
        const int a = current.samples[i];
        // A difference of at most 128 fits in the chosen direction: 127 goes up to 255 at most,
        // 128 down to 0 at least, so nothing wraps.
        out.samples[i] = static_cast<std::uint8_t>(a >= 128 ? a - diff[i] : a + diff[i]);
    }
    return out;
}

PlaneImage expectedResult(const PlaneImage& current, const PlaneImage& previous, bool change, std::uint8_t t1,
                          std::uint8_t t2, bool optimisedRule)
{
    PlaneImage out = current;
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
        const int a = current.samples[i], b = previous.samples[i];
        const auto m = static_cast<std::uint8_t>(a > b ? a - b : b - a);
        // The rules part when t1 > t2: with 30 and 12, a difference of 20 stays 20 under the
        // optimised rule and becomes 0 under the plain one.
        out.samples[i] = change ? scValue : optimisedRule ? mapThresholdsOptimised(m, t1, t2) : mapThresholds(m, t1, t2);
    }
    return out;
}

TEST(MotionSweep, DecisionMaskAndFillOfEveryVariant)
{
    // Decisions: measure (also any value below 2), no change (also any other value), change.
    const std::int32_t decisions[] = {Measure, -1, NoChange, 7, Change};
    for (const Variant& v : variants()) {
        int index = 0;
        for (const test::SweepCase& c : test::sweepCases(v.widthMultiple, {8, 16, 64, 72, 88})) {
            ++index;
            const std::uint64_t samples = static_cast<std::uint64_t>(c.width) * static_cast<std::uint64_t>(c.height);
            // Alternate the thresholds so that t1 > t2 shows which rule a variant applies.
            const std::uint8_t t1 = index % 2 ? 12 : 30, t2 = index % 2 ? 30 : 12;
            test::GuardedPlane dst(c.width, c.height, c.pitch, c.misalign, 1);
            // Its pitch and misalignment differ from those of dst, which exposes a kernel that
            // mixes up the two planes.
            test::GuardedPlane prev(c.width, c.height, c.pitch + 5, (c.misalign + 3) % 8, 2);
            const PlaneImage current = dst.image();
            for (std::uint64_t target : {thT * samples, thT * samples + 1}) {
                const PlaneImage previous = previousWithSum(current, target, static_cast<std::uint32_t>(index));
                prev.load(previous);
                for (std::int32_t decision : decisions) {
                    dst.load(current);
                    const std::uint8_t r = v.kernel(dst.data(), dst.pitch(), prev.data(), prev.pitch(), t1, t2, thT,
                                                    decision, scValue, c.width, c.height);
                    // An empty rectangle cannot reach the target of 1, as its sum stays 0, so
                    // measuring it must give no change. An explicit Change still returns 1.
                    const bool change =
                        decision == Change || (decision < 2 && samples > 0 && target > thT * samples);
                    ASSERT_EQ(r, change ? 1 : 0) << v.name << " " << c.describe() << " decision " << decision;
                    ASSERT_EQ(dst.image(), expectedResult(current, previous, change, t1, t2, v.optimisedRule))
                        << v.name << " " << c.describe() << " decision " << decision;
                    ASSERT_TRUE(dst.guardsIntact()) << v.name << " " << c.describe();
                    ASSERT_TRUE(prev.guardsIntact()) << v.name << " " << c.describe();
                    ASSERT_EQ(prev.image(), previous) << v.name << " " << c.describe();
                }
            }
        }
    }
}

TEST(MotionSweep, RectanglesAgainstProtectedPages)
{
    using P = test::ProtectedPlane::Placement;
    for (const Variant& v : variants()) {
        for (int width : {8, 16, 64, 72, 88, 136}) {
            for (int height : {1, 3}) {
                for (P at : {P::AtStart, P::AtEnd}) {
                    for (std::int32_t decision : {Measure, NoChange, Change}) {
                        test::ProtectedPlane dst(width, height, width + 3, at);
                        test::ProtectedPlane prev(width, height, width, at);
                        prev.fillRandom(9);
                        // Read before the call, because the kernel replaces the dst sample that
                        // the expected mask is computed from.
                        const std::uint8_t last = dst.data()[(height - 1) * dst.pitch() + width - 1];
                        const std::uint8_t before = prev.data()[(height - 1) * prev.pitch() + width - 1];
                        // With thT 255 a measured sum cannot exceed the limit, since no sample
                        // differs by more than 255, so only an explicit Change returns 1.
                        // Thresholds 0 and 255 make the mask the difference itself.
                        const std::uint8_t r = v.kernel(dst.data(), dst.pitch(), prev.data(), prev.pitch(), 0, 255,
                                                        255, decision, scValue, width, height);
                        const int m = last > before ? last - before : before - last;
                        EXPECT_EQ(r, decision == Change ? 1 : 0) << v.name;
                        EXPECT_EQ(dst.data()[(height - 1) * dst.pitch() + width - 1], decision == Change ? scValue : m)
                            << v.name << " width " << width;
                    }
                }
            }
        }
    }
}

// 4096 x 4120 samples: 255 and 254 times the sample count pass 2^32, and a 32-bit
// comparison of the sum of 255 per sample with thT 254 would call it motion.
TEST(MotionSweep, DecisionStaysExactBeyondThirtyTwoBits)
{
    constexpr int width = 4096, height = 4120;
    constexpr std::uint64_t samples = std::uint64_t{width} * height;
    // 255 x 16,875,520 samples is 4,303,257,600, which wraps to 8,290,304, below 254 x 16,875,520
    // = 4,286,382,080. Other dimensions must keep this order, or a wrapped sum could still give
    // the right decision and go unnoticed.
    static_assert(static_cast<std::uint32_t>(255 * samples) <= static_cast<std::uint32_t>(254 * samples),
                  "the wrapped sums must disagree with the exact ones");
    std::vector<std::uint8_t> current(samples), previous(samples, 0);
    for (const Variant& v : variants()) {
        std::fill(current.begin(), current.end(), 255);
        // previous is all zeros, so each difference equals the current sample. The fill value 1
        // cannot be mistaken for the mask value 255.
        EXPECT_EQ(v.kernel(current.data(), width, previous.data(), width, 0, 255, 254, Measure, 1, width, height), 1)
            << v.name;
        EXPECT_EQ(current[samples - 1], 1) << v.name;
        std::fill(current.begin(), current.end(), 254);
        // Here the sum equals the limit exactly, which is not yet a change.
        EXPECT_EQ(v.kernel(current.data(), width, previous.data(), width, 0, 255, 254, Measure, 1, width, height), 0)
            << v.name;
        EXPECT_EQ(current[samples - 1], 254) << v.name;
    }
}

} // namespace
} // namespace om
