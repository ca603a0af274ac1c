// The plain neighbourhood kernels: the worked examples, every small rectangle against
// the rule, and rectangles against protected pages.

#include <gtest/gtest.h>

#include <random>

#include "kernels/cpu_features.h"
#include "tests/support/implementations.h"
#include "kernels/morphology/morphology.h"
#include "kernels/morphology/neighbourhood.h"
#include "tests/morphology/reference.h"
#include "tests/support/sweep.h"

namespace om {
namespace {

using test::PlaneImage;
using test::Rule;

struct PlainKernel {
    const char* name;
    MorphologyKernel kernel;
    Rule rule;
    Neighbourhood neighbourhood;
};

const PlainKernel plainKernels[] = {
    {"expand square", &expandSquare, Rule::Largest, Neighbourhood::Square},
    {"expand horizontal", &expandHorizontal, Rule::Largest, Neighbourhood::Horizontal},
    {"expand vertical", &expandVertical, Rule::Largest, Neighbourhood::Vertical},
    {"expand both", &expandBoth, Rule::Largest, Neighbourhood::Both},
    {"inpand square", &inpandSquare, Rule::Smallest, Neighbourhood::Square},
    {"inpand horizontal", &inpandHorizontal, Rule::Smallest, Neighbourhood::Horizontal},
    {"inpand vertical", &inpandVertical, Rule::Smallest, Neighbourhood::Vertical},
    {"inpand both", &inpandBoth, Rule::Smallest, Neighbourhood::Both},
    {"inflate", &inflatePlain, Rule::Brighter, Neighbourhood::Square},
    {"deflate", &deflatePlain, Rule::Darker, Neighbourhood::Square},
};

// The plain kernels and every faster implementation of them the processor runs.
std::vector<PlainKernel> allImplementations()
{
    std::vector<PlainKernel> out(std::begin(plainKernels), std::end(plainKernels));
    for (const auto& [set, impl] : test::implementations(kernels::averageTable)) {
        if (impl == kernels::averageTable.at(SampleType::U8, InstructionSet::Plain)) continue; // listed above
        out.push_back({"inflate", impl->inflate.kernel, Rule::Brighter, Neighbourhood::Square});
        out.push_back({"deflate", impl->deflate.kernel, Rule::Darker, Neighbourhood::Square});
    }
    return out;
}

PlaneImage rows(int width, int height, std::vector<int> samples)
{
    PlaneImage p{width, height, {}};
    for (int s : samples) p.samples.push_back(static_cast<std::uint8_t>(s));
    return p;
}

// The kernel's result on a tightly packed copy of src (the rule does not depend on
// the pitch; the sweeps vary it).
PlaneImage run(MorphologyKernel k, const PlaneImage& src, int t)
{
    PlaneImage out{src.width, src.height, std::vector<std::uint8_t>(src.samples.size(), 0x5A)};
    k(out.samples.data(), src.width, src.samples.data(), src.width, t, src.width, src.height);
    return out;
}

TEST(MorphologyKernels, WorkedExamples)
{
    const PlaneImage spot = rows(3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0});
    const PlaneImage row = rows(4, 1, {10, 50, 20, 0});
    const PlaneImage column = rows(1, 4, {10, 50, 20, 0});
    // A centre of 50 whose eight neighbours are 90: only the centre has brighter ones.
    const PlaneImage hollow = rows(3, 3, {90, 90, 90, 90, 50, 90, 90, 90, 90});
    const PlaneImage ring = rows(3, 3, {80, 100, 80, 100, 50, 100, 80, 100, 80});
    struct Case {
        const char* what;
        MorphologyKernel kernel;
        PlaneImage src;
        int t;
        PlaneImage expected;
    } cases[] = {
        {"expand square, limited", &expandSquare, spot, 100, rows(3, 3, {100, 100, 100, 100, 255, 100, 100, 100, 100})},
        {"inpand square, limited", &inpandSquare, spot, 100, rows(3, 3, {0, 0, 0, 0, 155, 0, 0, 0, 0})},
        {"expand horizontal, free", &expandHorizontal, row, 255, rows(4, 1, {50, 50, 50, 20})},
        {"expand horizontal, limited", &expandHorizontal, row, 15, rows(4, 1, {25, 50, 35, 15})},
        {"inpand horizontal, free", &inpandHorizontal, row, 255, rows(4, 1, {10, 10, 0, 0})},
        {"expand vertical on a column", &expandVertical, column, 255, rows(1, 4, {50, 50, 50, 20})},
        {"expand square on a column", &expandSquare, column, 15, rows(1, 4, {25, 50, 35, 15})},
        {"inpand both on a column", &inpandBoth, column, 255, rows(1, 4, {10, 10, 0, 0})},
        {"expand horizontal on a column", &expandHorizontal, column, 255, column},
        {"inpand horizontal on a column", &inpandHorizontal, column, 255, column},
        {"expand vertical on a row", &expandVertical, row, 255, row},
        {"inpand vertical on a row", &inpandVertical, row, 255, row},
        {"expand square, t = 0", &expandSquare, ring, 0, ring},
        {"inflate 2x2", &inflatePlain, rows(2, 2, {0, 100, 10, 40}), 255, rows(2, 2, {52, 100, 60, 100})},
        {"deflate 2x2", &deflatePlain, rows(2, 2, {255, 100, 200, 150}), 255, rows(2, 2, {150, 100, 133, 100})},
        {"inflate, limited", &inflatePlain, hollow, 10, rows(3, 3, {90, 90, 90, 90, 60, 90, 90, 90, 90})},
        {"inflate, free", &inflatePlain, hollow, 255, rows(3, 3, {90, 90, 90, 90, 90, 90, 90, 90, 90})},
        // A corner 80's only darker neighbour is the centre. An edge 100 has 80, 80 in
        // its own row, 80, 80 again for the missing row beyond the border, and 50.
        {"deflate ring", &deflatePlain, ring, 255, rows(3, 3, {50, 74, 50, 74, 50, 74, 50, 74, 50})},
        {"inflate ring, limited", &inflatePlain, ring, 10, rows(3, 3, {90, 100, 90, 100, 60, 100, 90, 100, 90})},
        // 50 sees 10 and 20 three times each (its own row stands for both missing rows).
        {"deflate on a row", &deflatePlain, row, 255, rows(4, 1, {10, 15, 0, 0})},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.kernel, c.src, c.t), c.expected) << c.what;
}

TEST(MorphologyKernels, FlatAndSingleSampleRegionsAreCopied)
{
    for (const PlainKernel& k : allImplementations()) {
        for (int t : {0, 9, 255}) {
            const PlaneImage flat = test::makePlane(7, 5, [](int, int) { return 77; });
            EXPECT_EQ(run(k.kernel, flat, t), flat) << k.name << " t " << t;
            const PlaneImage one = rows(1, 1, {201});
            EXPECT_EQ(run(k.kernel, one, t), one) << k.name << " t " << t;
        }
    }
}

// The multiply-high division behind inflate and deflate, for every count and every sum
// it can meet (deflate adds k - 1 to round up; with k = 0 that wraps, and the quotient
// must still be 0). Random planes rarely reach the sums where a multiplier is off by one.
TEST(MorphologyKernels, AverageQuotientIsExactForEveryCountAndSum)
{
    EXPECT_EQ(morphology::quotient(0, 0), 0);
    EXPECT_EQ(morphology::quotient(0xFFFF, 0), 0);
    for (int k = 1; k <= 8; ++k)
        for (int e = 0; e <= 255 * k + k - 1; ++e)
            ASSERT_EQ(morphology::quotient(static_cast<std::uint16_t>(e), static_cast<std::uint8_t>(k)), e / k)
                << e << " / " << k;
}

// Random bytes, or a mask of three levels in which equal neighbours are frequent.
PlaneImage contentFor(int width, int height, std::uint32_t seed)
{
    if (seed % 2) return test::randomPlane(width, height, seed);
    std::mt19937 rng(seed);
    static constexpr std::uint8_t levels[] = {0, 100, 255};
    return test::makePlane(width, height, [&](int, int) { return levels[rng() % 3]; });
}

TEST(MorphologyKernels, EveryRectangleFollowsTheRuleAndTouchesNothingOutside)
{
    static constexpr int thresholds[] = {255, 0, 1, 37, 254, 128};
    for (const PlainKernel& k : allImplementations()) {
        std::uint32_t index = 0;
        for (const test::SweepCase& c : test::sweepCases(1, {360, 720})) {
            ++index;
            const int t = thresholds[index % 6];
            test::GuardedPlane src(c.width, c.height, c.pitch + 2, (c.misalign + 3) % 8, 0);
            const PlaneImage input = contentFor(c.width, c.height, index);
            src.load(input);
            test::GuardedPlane dst(c.width, c.height, c.pitch, c.misalign, index);
            k.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), t, c.width, c.height);
            ASSERT_TRUE(dst.guardsIntact()) << k.name << " " << c.describe();
            ASSERT_TRUE(src.guardsIntact()) << k.name << " " << c.describe();
            ASSERT_EQ(src.image(), input) << k.name << " " << c.describe();
            ASSERT_EQ(dst.image(), test::reference(input, k.rule, k.neighbourhood, t))
                << k.name << " " << c.describe() << " t " << t;
        }
    }
}

TEST(MorphologyKernels, RectanglesAgainstProtectedPages)
{
    using P = test::ProtectedPlane::Placement;
    for (const PlainKernel& k : allImplementations()) {
        for (int width : {1, 2, 3, 8, 17, 64}) {
            for (int height : {1, 2, 3}) {
                for (P at : {P::AtStart, P::AtEnd}) {
                    test::ProtectedPlane src(width, height, width, at);
                    test::ProtectedPlane dst(width, height, width + 1, at);
                    k.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), 255, width, height);
                    PlaneImage input{width, height, {}}, output{width, height, {}};
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x) {
                            input.samples.push_back(src.data()[y * src.pitch() + x]);
                            output.samples.push_back(dst.data()[y * dst.pitch() + x]);
                        }
                    EXPECT_EQ(output, test::reference(input, k.rule, k.neighbourhood, 255))
                        << k.name << " " << width << "x" << height;
                }
            }
        }
    }
}

} // namespace
} // namespace om
