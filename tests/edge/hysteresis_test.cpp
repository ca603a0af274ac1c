// om_hysteresis: the kernel against an independent reference, the framework around it,
// and the memory it may touch.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filters/edge/hysteresis.h"
#include "frameserver/env/environment.h"
#include "host/error.h"
#include "tests/support/clips.h"
#include "tests/support/implementations.h"
#include "tests/support/sweep.h"

namespace om {
namespace {

using test::PlaneImage;

// Grows the seeds by repeated passes until nothing changes: slow, but shares nothing
// with the kernel's stack walk.
PlaneImage reference(const PlaneImage& strict, const PlaneImage& permissive)
{
    // The size comes from strict alone, so both masks must have the same width and height.
    const int w = strict.width, h = strict.height;
    PlaneImage out = test::makePlane(w, h, [&](int x, int y) {
        return static_cast<std::uint8_t>(strict.at(x, y) != 0 && permissive.at(x, y) != 0 ? 255 : 0);
    });
    // Samples are set in place, so later ones in the same pass already see them; that changes the
    // number of passes, not the final set. A pass that reports a change has turned at least one 0
    // into 255, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (out.at(x, y) != 0 || permissive.at(x, y) == 0) continue;
                // The window takes in the sample itself, which cannot match while it is still 0.
                // The bounds are tested before out.at(qx, qy) is read, and the last condition
                // skips the remaining neighbours once the sample is set.
                for (int qy = y - 1; qy <= y + 1; ++qy)
                    for (int qx = x - 1; qx <= x + 1; ++qx)
                        if (qx >= 0 && qy >= 0 && qx < w && qy < h && out.at(qx, qy) == 255 && out.at(x, y) == 0) {
                            out.at(x, y) = 255;
                            changed = true;
                        }
            }
    }
    return out;
}

// The output starts at 77, neither 0 nor 255, so a sample the kernel leaves unwritten fails the
// comparison. The map starts at 99 instead of 0, so the kernel has to prepare it itself.
PlaneImage runKernel(const PlaneImage& strict, const PlaneImage& permissive)
{
    PlaneImage out{strict.width, strict.height, std::vector<std::uint8_t>(strict.samples.size(), 77)};
    std::vector<std::uint8_t> map(strict.samples.size() + 1, 99);
    hysteresisKernel(out.samples.data(), out.width, strict.samples.data(), strict.width, permissive.samples.data(),
                     permissive.width, map.data(), out.width, out.height);
    EXPECT_EQ(map.back(), 99) << "the map is written past width x height";
    return out;
}

// A picture of both masks: '.' 0 in both, 'p' permissive only, 's' strict only,
// 'S' both (a seed). `expected` marks the 255 samples with '#'.
struct Picture {
    const char* name;
    // One string per row, at least one row, and equal lengths: the width is taken from the first
    // row.
    std::vector<std::string> masks;
    std::vector<std::string> expected;
};

PlaneImage maskOf(const Picture& p, bool strict)
{
    return test::makePlane(static_cast<int>(p.masks[0].size()), static_cast<int>(p.masks.size()), [&](int x, int y) {
        const char c = p.masks[y][x];
        // Any non-zero value counts: mix small and large ones.
        const std::uint8_t on = (x + y) % 2 ? 1 : 200;
        // The letter picks the mask and the position picks the value: an 'S' at (0,0) gives 200 in
        // both masks, an 's' at (1,0) gives 1 in the strict mask and 0 in the permissive one.
        return static_cast<std::uint8_t>(strict ? (c == 's' || c == 'S' ? on : 0) : (c == 'p' || c == 'S' ? on : 0));
    });
}

TEST(HysteresisKernel, Pictures)
{
    // In "two areas, one seed" the right area stays empty because its 's' is 0 in the permissive
    // mask. In "one row" the seed at x = 4 fills 3 to 6 and stops at the gaps at 2 and 7.
    const Picture pictures[] = {
        {"no seed", {"pppp", "pppp", "pppp"}, {"....", "....", "...."}},
        {"everything", {"SSS", "SSS"}, {"###", "###"}},
        {"diagonal from the top-left corner",
         {"Sppp.", ".p...", "..p..", "...p.", "....p"},
         {"####.", ".#...", "..#..", "...#.", "....#"}},
        {"diagonal, corner contact only", {"S....", ".p...", "..p..", "...p.", "....p"},
         {"#....", ".#...", "..#..", "...#.", "....#"}},
        {"two areas, one seed", {"pp..pp", "pS..pp", "pp..ps"}, {"##....", "##....", "##...."}},
        {"strict over a zero next to an area", {"ppp", "pps", "ppp"}, {"...", "...", "..."}},
        {"a seed reaches back up and left", {"pp..p", "..p..", "p..S."}, {"##...", "..#..", "...#."}},
        {"U shape, seed on the right arm", {"p...p", "p...p", "pppSp"}, {"#...#", "#...#", "#####"}},
        {"one sample", {"S"}, {"#"}},
        {"one sample without permission", {"s"}, {"."}},
        {"one row", {"pp.pSpp.p"}, {"...####.."}},
        {"one column", {"p", "S", ".", "p"}, {"#", "#", ".", "."}},
    };
    for (const Picture& p : pictures) {
        const PlaneImage out = runKernel(maskOf(p, true), maskOf(p, false));
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                    ASSERT_EQ(out.at(x, y), p.expected[y][x] == '#' ? 255 : 0) << p.name << " at " << x << "," << y;
    }
}

// A sample is set with probability density. Adding 1 to rng() % 255 gives 1 to 255, so a set
// sample cannot come out as 0 and lower the density.
PlaneImage randomMask(int w, int h, double density, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::bernoulli_distribution on(density);
    return test::makePlane(w, h, [&](int, int) { return static_cast<std::uint8_t>(on(rng) ? 1 + rng() % 255 : 0); });
}

TEST(HysteresisKernel, RandomMasksMatchTheReference)
{
    // Around the connection threshold of 8-neighbour grids areas are large and winding.
    for (double density : {0.2, 0.45, 0.6, 0.9})
        for (auto [w, h] : {std::pair{64, 48}, {97, 31}, {17, 130}}) {
            // The two masks use different generator seeds, or they would be drawn from the same
            // random sequence: 64x48 takes 112 for strict and 3072 for permissive. The low strict
            // density leaves the work to growth.
            const PlaneImage strict = randomMask(w, h, 0.02, w + h), permissive = randomMask(w, h, density, w * h);
            ASSERT_EQ(runKernel(strict, permissive), reference(strict, permissive)) << density << " " << w << "x" << h;
        }
}

TEST(HysteresisKernel, RegionSizedAreasNeedNoCallDepth)
{
    // A full plane, and a one-sample-wide snake through all of it: the longest path
    // a grow can take.
    const int w = 1920, h = 1080;
    const PlaneImage full{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, 9)};
    PlaneImage seed = test::makePlane(w, h, [&](int x, int y) { return static_cast<std::uint8_t>(x == w - 1 && y == h - 1); });
    const PlaneImage out = runKernel(seed, full);
    for (std::uint8_t v : out.samples) ASSERT_EQ(v, 255);

    // Even rows are full and each odd row holds one joining sample, at the right end in row 1, the
    // left end in row 3, and so on in turn. From (0,0) the path therefore crosses the even rows
    // end to end: 540 x 1920 + 540 = 1037340 samples.
    const PlaneImage snake = test::makePlane(w, h, [&](int x, int y) {
        if (y % 2 == 0) return std::uint8_t{1};
        return static_cast<std::uint8_t>(x == ((y / 2) % 2 ? 0 : w - 1));
    });
    seed = test::makePlane(w, h, [&](int x, int y) { return static_cast<std::uint8_t>(x == 0 && y == 0); });
    EXPECT_EQ(runKernel(seed, snake), test::makePlane(w, h, [&](int x, int y) {
                  return static_cast<std::uint8_t>(snake.at(x, y) ? 255 : 0);
              }));
}

TEST(HysteresisKernel, SweepWritesOnlyTheRectangle)
{
    for (const auto& [set, impl] : test::implementations(kernels::hysteresisTable)) {
        for (const test::SweepCase& c : test::sweepCases(1, {255, 256, 257})) {
            const std::uint32_t seed = static_cast<std::uint32_t>(c.width * 131 + c.height * 7 + c.pitch);
            const double density = (c.width + c.height) % 3 == 0 ? 0.35 : 0.6;
            // The planes differ in pitch and misalignment, so a kernel that used one plane's pitch
            // for another would show. For misalign 7 the strict plane gets 1 and the permissive
            // one 4, while dst keeps 7.
            test::GuardedPlane strict(c.width, c.height, c.pitch + 5, (c.misalign + 2) % 8, 0);
            test::GuardedPlane permissive(c.width, c.height, c.pitch + 2, (c.misalign + 5) % 8, 0);
            strict.load(randomMask(c.width, c.height, 0.03, seed));
            permissive.load(randomMask(c.width, c.height, density, seed + 1));
            test::GuardedPlane dst(c.width, c.height, c.pitch, c.misalign, seed);
            // The map is laid out as a single row of width x height bytes, because the kernel
            // takes no pitch for it.
            test::GuardedPlane map(c.width * c.height, 1, c.width * c.height, 3, seed);
            impl->hysteresis.kernel(dst.data(), dst.pitch(), strict.data(), strict.pitch(), permissive.data(),
                                    permissive.pitch(), map.data(), c.width, c.height);
            ASSERT_TRUE(dst.guardsIntact()) << set << " " << c.describe();
            ASSERT_TRUE(map.guardsIntact()) << c.describe();
            ASSERT_TRUE(strict.guardsIntact() && permissive.guardsIntact()) << c.describe();
            ASSERT_EQ(dst.image(), reference(strict.image(), permissive.image())) << c.describe();
        }
    }
}

TEST(HysteresisKernel, RectanglesAgainstProtectedPages)
{
    using P = test::ProtectedPlane::Placement;
    for (auto [w, h] : {std::pair{1, 1}, {7, 3}, {64, 5}, {130, 2}})
        for (P at : {P::AtStart, P::AtEnd}) {
            // Everything permissive and seeded at both ends, so growth runs along every border.
            test::ProtectedPlane dst(w, h, w + 3, at), strict(w, h, w, at), permissive(w, h, w + 1, at),
                map(w * h, 1, w * h, at);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    permissive.data()[y * permissive.pitch() + x] = 1;
                    strict.data()[y * strict.pitch() + x] = (x == 0 && y == 0) || (x == w - 1 && y == h - 1);
                }
            hysteresisKernel(dst.data(), dst.pitch(), strict.data(), strict.pitch(), permissive.data(),
                             permissive.pitch(), map.data(), w, h);
            EXPECT_EQ(dst.data()[(h - 1) * dst.pitch() + w - 1], 255);
            EXPECT_EQ(dst.data()[0], 255);
        }
}

// googletest builds a new fixture for each test, so tests do not share an environment. The filter
// is registered before the body runs because the tests call it by name.
struct HysteresisFilter : ::testing::Test {
    server::Environment env;
    void SetUp() override { test::registerFilter<Hysteresis>(env); }
};

TEST_F(HysteresisFilter, EveryPlaneAndFrameOnItsOwn)
{
    // Frames differ, so a map that carried anything from one plane or frame to the
    // next would show.
    const int w = 64, h = 48;
    // About one sample in 41 is set, and the n and p terms shift the pattern: sample (0,0) of
    // plane 0 is set in frame 0 (0 % 41) but not in frame 1 (5 % 41).
    const auto strict = test::makeClip(env, w, h, 2, [](int n, int p, int x, int y) {
        return static_cast<std::uint8_t>((x * 7 + y * 13 + n * 5 + p) % 41 == 0 ? 255 : 0);
    });
    // The unsigned product wraps at 32 bits and the shift keeps its top byte, which scatters the
    // pattern. Of the 256 byte values, 165 leave a remainder below 55, so around 64% of the
    // samples are set, not 55%.
    const auto permissive = test::makeClip(env, w, h, 2, [](int n, int p, int x, int y) {
        return static_cast<std::uint8_t>(((x * 31 + y * 17 + n * 11 + p * 3) * 2654435761u >> 24) % 100 < 55 ? 9 : 0);
    });
    const AVSValue c = env.call("om_hysteresis", {AVSValue(PClip(strict)), AVSValue(PClip(permissive))},
                                {{"U", 3}, {"V", 3}});
    // Frame 1 is requested before frame 0 and again after it, so the result must not depend on the
    // order of requests.
    for (int n : {1, 0, 1}) {
        const PVideoFrame out = test::frameOf(c, n, env);
        for (int p = 0; p < 3; ++p)
            ASSERT_EQ(test::planeOf(out, p), reference(test::planeOf(strict->GetFrame(n, &env), p),
                                                       test::planeOf(permissive->GetFrame(n, &env), p)))
                << "frame " << n << " plane " << p;
    }
}

TEST_F(HysteresisFilter, GrowthStopsAtTheRegionsEdge)
{
    // A U of the permissive mask whose bottom row lies outside the region: the left
    // arm holds the seed, the right arm is cut off from it inside the region.
    const int w = 16, h = 8;
    const auto permissive = test::makeClip(env, w, h, 1, [](int, int p, int x, int y) {
        return static_cast<std::uint8_t>(p == 0 && (x == 2 || x == 10 || y == 6) ? 1 : 0);
    });
    const auto strict = test::makeClip(env, w, h, 1, [](int, int p, int x, int y) {
        return static_cast<std::uint8_t>(p == 0 && x == 2 && y == 0 ? 200 : 0);
    });
    const PClip a(strict), b(permissive);
    // Height 6 keeps rows 0 to 5 and so drops the joining row 6, which leaves the right arm at 0.
    // Width 11 keeps columns 0 to 10, just enough to include the arm at x = 10.
    for (auto [regionW, regionH, rightArm] : {std::tuple{16, 8, 255}, {16, 6, 0}, {9, 8, 0}, {11, 8, 255}}) {
        const PlaneImage y = test::planeOf(
            test::frameOf(env.call("om_hysteresis", {AVSValue(a), AVSValue(b)}, {{"w", regionW}, {"h", regionH}}), 0,
                          env),
            0);
        EXPECT_EQ(y.at(2, 3), 255) << regionW << "x" << regionH;
        // With width 9 the arm lies outside the region, so its value says nothing about growth and
        // is not checked.
        if (regionW > 10) {
            EXPECT_EQ(y.at(10, 3), rightArm) << regionW << "x" << regionH;
        }
    }
}

TEST_F(HysteresisFilter, OneSampleRegion)
{
    // The region is the single sample (3,5). With no neighbour inside the region to grow from, it
    // becomes 255 only if it is a seed itself.
    for (const auto& [strictValue, permissiveValue, expected] : {std::tuple{1, 1, 255}, {200, 0, 0}, {0, 200, 0}}) {
        const int a = strictValue, b = permissiveValue; // named copies: lambdas cannot capture bindings in C++20
        const auto strict = test::makeClip(env, 8, 8, 1, [a](int, int, int, int) { return std::uint8_t(a); });
        const auto permissive = test::makeClip(env, 8, 8, 1, [b](int, int, int, int) { return std::uint8_t(b); });
        const PlaneImage y = test::planeOf(
            test::frameOf(env.call("om_hysteresis", {AVSValue(PClip(strict)), AVSValue(PClip(permissive))},
                                   {{"offX", 3}, {"offY", 5}, {"w", 1}, {"h", 1}, {"Y", 3}}),
                          0, env),
            0);
        EXPECT_EQ(y.at(3, 5), expected) << a << " " << b;
    }
}

TEST_F(HysteresisFilter, ChromaCopiesComeFromEitherClip)
{
    // Strict varies along x and permissive along y, with different plane offsets, so a copy from
    // the wrong clip cannot match: in plane 1 the samples start at 10 and at 50.
    const auto strict = test::makeClip(env, 16, 8, 1, [](int, int p, int x, int) { return std::uint8_t(p * 10 + x); });
    const auto permissive = test::makeClip(env, 16, 8, 1, [](int, int p, int, int y) { return std::uint8_t(p * 50 + y); });
    // U = 2 takes the plane from the first clip, V = 4 from the second.
    const PVideoFrame out = test::frameOf(
        env.call("om_hysteresis", {AVSValue(PClip(strict)), AVSValue(PClip(permissive))}, {{"U", 2}, {"V", 4}}), 0,
        env);
    EXPECT_EQ(test::planeOf(out, 1), test::planeOf(strict->GetFrame(0, &env), 1));
    EXPECT_EQ(test::planeOf(out, 2), test::planeOf(permissive->GetFrame(0, &env), 2));
}

TEST_F(HysteresisFilter, RefusesASecondClipOfAnotherSize)
{
    const auto strict = test::makeClip(env, 64, 48, 1, [](int, int, int, int) { return std::uint8_t(1); });
    const auto smaller = test::makeClip(env, 32, 48, 1, [](int, int, int, int) { return std::uint8_t(1); });
    try {
        env.call("om_hysteresis", {AVSValue(PClip(strict)), AVSValue(PClip(smaller))});
        FAIL() << "a smaller permissive mask was accepted";
    } catch (const AvisynthError& e) {
        const std::string m = e.msg;
        // The message has to name the filter and the size of the refused clip.
        EXPECT_NE(m.find("om_hysteresis"), std::string::npos) << m;
        EXPECT_NE(m.find("32x48"), std::string::npos) << m;
    }
}

} // namespace
} // namespace om
