// Every optimised expand and inpand kernel the processor runs, each neighbourhood, byte
// for byte against the plain kernels, with nothing touched outside the rectangles.

#include <gtest/gtest.h>

#include <random>

#include "kernels/cpu_features.h"
#include "kernels/morphology/morphology.h"
#include "tests/support/implementations.h"
#include "tests/support/sweep.h"

namespace om {
namespace {

using test::PlaneImage;

// One optimised kernel and the plain kernel it must match. Both share a signature, so a test can
// call them with the same arguments.
struct Variant {
    std::string name;
    MorphologyKernel kernel;
    MorphologyKernel plain;
};

// The index n picks the same neighbourhood in names, expands, inpands and the two tables of impl,
// so all of them must keep one order; with two entries swapped, a vertical kernel would be held
// against a horizontal one. The plain set is skipped because it is the reference, so the list is
// empty where no other set runs.
std::vector<Variant> variants()
{
    std::vector<Variant> out;
    const char* names[] = {"square", "horizontal", "vertical", "both"};
    const MorphologyKernel expands[] = {&expandSquare, &expandHorizontal, &expandVertical, &expandBoth};
    const MorphologyKernel inpands[] = {&inpandSquare, &inpandHorizontal, &inpandVertical, &inpandBoth};
    for (const auto& [set, impl] : test::implementations(kernels::extremumTable)) {
        if (std::string(set) == "plain") continue;
        for (int n = 0; n < 4; ++n) {
            out.push_back({std::string(set) + " expand " + names[n], impl->expand[n].kernel, expands[n]});
            out.push_back({std::string(set) + " inpand " + names[n], impl->inpand[n].kernel, inpands[n]});
        }
    }
    return out;
}

// Random bytes, or large flat areas with sparse spots, where the threshold decides.
PlaneImage contentFor(int width, int height, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    if (seed % 2) return test::randomPlane(width, height, seed);
    return test::makePlane(width, height, [&](int, int) {
        // Of 16 equally likely values, 0 gives a spot of 255, 1 gives a spot of 0 and the other 14
        // give the flat 120.
        const std::uint32_t r = rng() % 16;
        return static_cast<std::uint8_t>(r == 0 ? 255 : r == 1 ? 0 : 120);
    });
}

// Every width, not only the multiples of 8 the variant is chosen for: the kernels
// handle any width, and the odd ones show the overlap of the last vector of a row.
TEST(SquareSweep, SameBytesAsThePlainKernelAndNothingOutside)
{
    if (variants().empty()) GTEST_SKIP() << "only plain variants on this processor";
    // The index starts at 1, so the first case uses threshold 0. Six is even, so odd indexes meet
    // only 0, 100 and 37, with random bytes, and even ones only 255, 1 and 254, with flat areas; a
    // change in the length or order of this list changes these pairs.
    static constexpr int thresholds[] = {255, 0, 1, 100, 254, 37};
    for (const Variant& v : variants()) {
        std::uint32_t index = 0;
        for (const test::SweepCase& c : test::sweepCases(1, {136, 200, 256, 360, 720})) {
            ++index;
            const int t = thresholds[index % 6];
            // The source gets another pitch and alignment than the destination, so a kernel that
            // uses one pitch for both planes fails here. A misalign of 7 becomes 1.
            test::GuardedPlane src(c.width, c.height, c.pitch + 5, (c.misalign + 2) % 8, 0);
            const PlaneImage input = contentFor(c.width, c.height, index);
            src.load(input);
            test::GuardedPlane expected(c.width, c.height, c.pitch, c.misalign, index);
            v.plain(expected.data(), expected.pitch(), src.data(), src.pitch(), t, c.width, c.height);
            test::GuardedPlane dst(c.width, c.height, c.pitch, c.misalign, index);
            v.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), t, c.width, c.height);
            ASSERT_TRUE(dst.guardsIntact()) << v.name << " " << c.describe();
            ASSERT_TRUE(src.guardsIntact()) << v.name << " " << c.describe();
            ASSERT_EQ(src.image(), input) << v.name << " " << c.describe();
            ASSERT_EQ(dst.image(), expected.image()) << v.name << " " << c.describe() << " t " << t;
        }
    }
}

// A stray read leaves guard bytes as they were, so the rectangles are also placed at the start and
// at the end of protected memory. The pitch asked for equals the width, which leaves no spare
// bytes between rows.
TEST(SquareSweep, RectanglesAgainstProtectedPages)
{
    if (variants().empty()) GTEST_SKIP() << "only plain variants on this processor";
    using P = test::ProtectedPlane::Placement;
    for (const Variant& v : variants()) {
        for (int width : {8, 16, 24, 32, 40, 64, 72, 136}) {
            for (int height : {1, 2, 3, 17}) {
                for (P at : {P::AtStart, P::AtEnd}) {
                    test::ProtectedPlane src(width, height, width, at);
                    test::ProtectedPlane dst(width, height, width, at);
                    std::vector<std::uint8_t> expected(static_cast<std::size_t>(width) * height);
                    v.plain(expected.data(), width, src.data(), src.pitch(), 40, width, height);
                    v.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), 40, width, height);
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            ASSERT_EQ(dst.data()[y * dst.pitch() + x], expected[y * width + x])
                                << v.name << " " << width << "x" << height << " at " << x << "," << y;
                }
            }
        }
    }
}

} // namespace
} // namespace om
