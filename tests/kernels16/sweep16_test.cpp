// Every 16-bit kernel of every family, each implementation the processor runs, against
// the obvious rule on samples of 10 and of 16 bits, over guarded and page-protected
// rectangles.

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "kernels/edge/convolution16.h"
#include "kernels/edge/edge.h"
#include "kernels/edge/hysteresis.h"
#include "kernels/fill_copy/fill_copy.h"
#include "kernels/lut/lut.h"
#include "kernels/morphology/morphology.h"
#include "kernels/pointwise/binarize.h"
#include "kernels/pointwise/invert.h"
#include "kernels/pointwise/logic.h"
#include "kernels/pointwise/merge.h"
#include "kernels/temporal/motion.h"
#include "tests/kernels16/planes16.h"
#include "tests/support/implementations.h"

namespace om {
namespace {

// A lambda may not capture a structured binding in every compiler this builds with.
struct Thresholds {
    int t1, t2, thT = 0;
};

using test::Plane16;
using test::Rect;
using Sources = std::vector<Plane16>;

constexpr int depths[] = {1023, 65535};

template <class Implementation, class Body>
void eachU16(const kernels::Table<Implementation>& table, Body&& body)
{
    const auto all = test::implementations(table, SampleType::U16);
    ASSERT_FALSE(all.empty());
    for (const auto& n : all) {
        SCOPED_TRACE(n.name);
        body(*n.implementation);
    }
}

TEST(Kernels16, InvertAndBinarize)
{
    eachU16(kernels::invertTable, [](const kernels::InvertImplementation& i) {
        for (int maximum : depths) {
            SCOPED_TRACE(maximum);
            test::sweep16(
                i.invert.widthMultiple, 0, maximum,
                [&](Rect d, const std::vector<Rect>&, int w, int h) { i.invert.kernel(d.data, d.pitch, w, h, maximum); },
                [&](const Plane16& d, const Sources& s) {
                    return test::pointwise(d, s, [&](int x, int, int) { return (maximum - x) & 0xFFFF; });
                });
        }
    });
    eachU16(kernels::binarizeTable, [](const kernels::BinarizeImplementation& i) {
        for (int maximum : depths)
            for (int threshold : {-1, 0, 300, maximum - 1, maximum, 65535, 70000})
                for (bool above : {true, false}) {
                    SCOPED_TRACE(std::to_string(maximum) + " t " + std::to_string(threshold) + (above ? " above" : ""));
                    const auto& e = above ? i.above : i.atOrBelow;
                    test::sweep16(
                        e.widthMultiple, 0, maximum,
                        [&](Rect d, const std::vector<Rect>&, int w, int h) {
                            e.kernel(d.data, d.pitch, threshold, w, h, maximum);
                        },
                        [&](const Plane16& d, const Sources& s) {
                            return test::pointwise(d, s, [&](int x, int, int) { return (x > threshold) == above ? maximum : 0; });
                        });
                }
    });
}

TEST(Kernels16, LogicAndMerge)
{
    using Op = int (*)(int, int);
    const Op ops[kernels::logicRuleCount] = {
        [](int a, int b) { return a & b; },           [](int a, int b) { return a | b; },
        [](int a, int b) { return a ^ b; },           [](int a, int b) { return ~a & b & 0xFFFF; },
        [](int a, int b) { return std::min(a, b); }, [](int a, int b) { return std::max(a, b); },
        [](int a, int b) { return a & ~b & 0xFFFF; }};
    eachU16(kernels::logicTable, [&](const kernels::LogicImplementation& i) {
        for (int r = 0; r < kernels::logicRuleCount; ++r) {
            const auto& e = i.rules[r];
            if (!e.kernel) continue;
            SCOPED_TRACE(r);
            test::sweep16(
                e.widthMultiple, 1, 65535,
                [&](Rect d, const std::vector<Rect>& s, int w, int h) { e.kernel(d.data, d.pitch, s[0].data, s[0].pitch, w, h); },
                [&](const Plane16& d, const Sources& s) {
                    return test::pointwise(d, s, [&](int a, int b, int) { return ops[r](a, b); });
                });
        }
    });
    eachU16(kernels::mergeTable, [](const kernels::MergeImplementation& i) {
        for (int bits : {10, 16}) {
            const int maximum = (1 << bits) - 1;
            for (const auto* e : {&i.byEight, &i.byFour}) {
                SCOPED_TRACE(bits);
                test::sweep16(
                    e->widthMultiple, 2, maximum,
                    [&](Rect d, const std::vector<Rect>& s, int w, int h) {
                        e->kernel(d.data, d.pitch, s[0].data, s[0].pitch, s[1].data, s[1].pitch, w, h, maximum);
                    },
                    [&](const Plane16& d, const Sources& s) {
                        return test::pointwise(d, s, [&](long long a, long long b, long long m) {
                            const long long w = m - m / 256;
                            return static_cast<int>((a * w + b * ((1 << bits) - w) + (1 << (bits - 1))) >> bits);
                        });
                    });
            }
        }
    });
}

TEST(Kernels16, FillCopyAndLut)
{
    eachU16(kernels::fillCopyTable, [](const kernels::FillCopyImplementation& i) {
        for (int value : {0, 0x1234, 0xFFFF})
            test::sweep16(
                i.fill.widthMultiple, 0, 65535,
                [&](Rect d, const std::vector<Rect>&, int w, int h) {
                    i.fill.kernel(d.data, d.pitch, w, h, static_cast<std::uint16_t>(value));
                },
                [&](const Plane16& d, const Sources& s) { return test::pointwise(d, s, [&](int, int, int) { return value; }); });
        test::sweep16(
            i.copy.widthMultiple, 1, 65535,
            [&](Rect d, const std::vector<Rect>& s, int w, int h) { i.copy.kernel(d.data, d.pitch, s[0].data, s[0].pitch, w, h); },
            [&](const Plane16& d, const Sources& s) { return test::pointwise(d, s, [&](int, int b, int) { return b; }); });
    });
    std::vector<std::uint16_t> table(65536);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(i * 40503u >> 3);
    // om_lutxy's pair table up to 10 bits: entry d * 1024 + s, each sample limited to 1023.
    std::vector<std::uint16_t> pairs(std::size_t{1} << 20);
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
    eachU16(kernels::lutTable, [&](const kernels::LutImplementation& i) {
        ASSERT_NE(i.lutxy.kernel, nullptr);
        // Samples up to 2047: about half of them above 1023, where the limit applies.
        test::sweep16(
            i.lutxy.widthMultiple, 1, 2047,
            [&](Rect d, const std::vector<Rect>& s, int w, int h) {
                i.lutxy.kernel(d.data, d.pitch, s[0].data, s[0].pitch, w, h, reinterpret_cast<const std::uint8_t*>(pairs.data()));
            },
            [&](const Plane16& d, const Sources& s) {
                return test::pointwise(d, s, [&](int x, int y, int) { return pairs[std::min(x, 1023) * 1024 + std::min(y, 1023)]; });
            });
        test::sweep16(
            i.lut.widthMultiple, 0, 65535,
            [&](Rect d, const std::vector<Rect>&, int w, int h) {
                i.lut.kernel(d.data, d.pitch, w, h, reinterpret_cast<const std::uint8_t*>(table.data()));
            },
            [&](const Plane16& d, const Sources& s) { return test::pointwise(d, s, [&](int x, int, int) { return table[x]; }); });
    });
}

// The neighbourhood rules written out: every neighbour clamped into the rectangle.
Plane16 neighbourhoodReference(const Plane16& src, bool expand, Neighbourhood n, int t)
{
    static const std::vector<std::pair<int, int>> square = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                            {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    const std::vector<std::pair<int, int>> offsets = n == Neighbourhood::Square       ? square
                                                     : n == Neighbourhood::Horizontal ? std::vector<std::pair<int, int>>{{-1, 0}, {1, 0}}
                                                     : n == Neighbourhood::Vertical   ? std::vector<std::pair<int, int>>{{0, -1}, {0, 1}}
                                                                                      : std::vector<std::pair<int, int>>{{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
    Plane16 out = src;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            const int v = src.at(x, y);
            int m = v;
            for (const auto& [dx, dy] : offsets) m = expand ? std::max(m, src.clamped(x + dx, y + dy)) : std::min(m, src.clamped(x + dx, y + dy));
            out.at(x, y) = static_cast<std::uint16_t>(expand ? std::min(m, v + t) : std::max(m, v - t));
        }
    return out;
}

Plane16 averageReference(const Plane16& src, bool inflate, int t)
{
    Plane16 out = src;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            const int v = src.at(x, y);
            long long sum = 0, count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int n = src.clamped(x + dx, y + dy);
                    if ((dx || dy) && (inflate ? n > v : n < v)) sum += n, ++count;
                }
            const int a = count ? static_cast<int>(sum / count) : v;
            out.at(x, y) = static_cast<std::uint16_t>(inflate ? std::min(a, v + t) : std::max(a, v - t));
        }
    return out;
}

TEST(Kernels16, Morphology)
{
    const Neighbourhood all[] = {Neighbourhood::Square, Neighbourhood::Horizontal, Neighbourhood::Vertical,
                                 Neighbourhood::Both};
    eachU16(kernels::extremumTable, [&](const kernels::ExtremumImplementation& i) {
        for (bool expand : {true, false})
            for (int n = 0; n < 4; ++n)
                for (int t : {300, 65535}) {
                    const auto& e = expand ? i.expand[n] : i.inpand[n];
                    if (!e.kernel) continue;
                    SCOPED_TRACE(std::to_string(expand) + " " + std::to_string(n) + " t " + std::to_string(t));
                    test::sweep16(
                        e.widthMultiple, 1, 65535,
                        [&](Rect d, const std::vector<Rect>& s, int w, int h) { e.kernel(d.data, d.pitch, s[0].data, s[0].pitch, t, w, h); },
                        [&](const Plane16&, const Sources& s) { return neighbourhoodReference(s[0], expand, all[n], t); }, {},
                        t == 300 ? test::Coverage::Full : test::Coverage::Light);
                }
    });
    eachU16(kernels::averageTable, [&](const kernels::AverageImplementation& i) {
        for (bool inflate : {true, false})
            for (int t : {300, 65535}) {
                const auto& e = inflate ? i.inflate : i.deflate;
                SCOPED_TRACE(std::to_string(inflate) + " t " + std::to_string(t));
                test::sweep16(
                    e.widthMultiple, 1, 65535,
                    [&](Rect d, const std::vector<Rect>& s, int w, int h) { e.kernel(d.data, d.pitch, s[0].data, s[0].pitch, t, w, h); },
                    [&](const Plane16&, const Sources& s) { return averageReference(s[0], inflate, t); }, {},
                    t == 300 ? test::Coverage::Full : test::Coverage::Light);
            }
    });
}

int mapThresholds16(int m, int t1, int t2, int full, bool pairedRule)
{
    if (pairedRule) return m > t1 && m > t2 ? full : (m > t1) != (m > t2) ? m : 0;
    return m <= t1 ? 0 : m > t2 ? full : m;
}

TEST(Kernels16, EdgeOperators)
{
    struct Operator {
        kernels::EdgeOperator op;
        int c[9];
        int divisor;
        bool rules; // both threshold rules' cases, beside the magnitudes alone
        // Every sweep case for the first thresholds (the walk), or the lighter set (the
        // rows that test the sums' bounds, through the same walk).
        test::Coverage coverage = test::Coverage::Full;
    };
    const Operator operators[] = {{kernels::EdgeSobel, {0, -1, 0, -1, 0, 1, 0, 1, 0}, 2, true},
                                  {kernels::EdgeRoberts, {0, 0, 0, 0, 2, -1, 0, -1, 0}, 2, false},
                                  {kernels::EdgeLaplace, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 8, false},
                                  {kernels::EdgeCustom, {1, 2, 1, 0, 0, 0, -1, -2, -1}, 4, true},
                                  {kernels::EdgeCustom, {3, -7, 0, 1, 9, -2, 0, 0, -5}, 3, true},
                                  // Sums at the edge of 32 bits (a magnitude far above the
                                  // maximum) and beyond them, and beyond single precision
                                  // for a divisor that is not 2^k.
                                  {kernels::EdgeCustom, {32767, 0, 0, 0, -1, 0, 0, 0, 0}, 64, false, test::Coverage::Light},
                                  {kernels::EdgeCustom, {-32768, 0, 0, 0, 9, 0, 0, 0, -32768}, 2, false, test::Coverage::Light},
                                  {kernels::EdgeCustom, {200, 0, 0, 0, 0, 0, 0, 57, -1}, -5, false, test::Coverage::Light}};
    // The first two test the rules; the last gives every magnitude as it is.
    const Thresholds allThresholds[] = {{2000, 40000}, {40000, 2000}, {-1, 65535}};
    eachU16(kernels::edgeTable, [&](const kernels::EdgeImplementation& i) {
        for (const Operator& o : operators)
            for (bool paired : {false, true})
                for (int th = o.rules ? 0 : 2; th < 3; ++th) {
                    const int t1 = allThresholds[th].t1, t2 = allThresholds[th].t2;
                    // Every case for an operator's first thresholds, fewer for the others.
                    const auto coverage = th == (o.rules ? 0 : 2) ? o.coverage : test::Coverage::Light;
                    const auto& e = paired ? i.pairedRule[o.op] : i.plainRule[o.op];
                    if (!e.kernel) continue;
                    SCOPED_TRACE(std::to_string(o.op) + (paired ? " paired " : " plain ") + std::to_string(t1));
                    std::int16_t matrix[10];
                    for (int k = 0; k < 9; ++k) matrix[k] = static_cast<std::int16_t>(o.c[k]);
                    matrix[9] = static_cast<std::int16_t>(o.divisor);
                    // The paired rule of a custom divisor the vector kernels do not take is the plain rule.
                    const bool pairedApplies = paired && (o.op != kernels::EdgeCustom || optimisedCustomShift(matrix[9]) >= 0);
                    test::sweep16(
                        e.widthMultiple, 1, 65535,
                        [&](Rect d, const std::vector<Rect>& s, int w, int h) {
                            e.kernel(d.data, d.pitch, s[0].data, s[0].pitch, matrix, t1, t2, w, h, 65535);
                        },
                        [&](const Plane16&, const Sources& s) {
                            Plane16 out = s[0];
                            for (int y = 0; y < out.height; ++y)
                                for (int x = 0; x < out.width; ++x)
                                    out.at(x, y) = static_cast<std::uint16_t>(mapThresholds16(
                                        test::matrixMagnitude(s[0], x, y, o.c, o.divisor, 65535), t1, t2, 65535, pairedApplies));
                            return out;
                        },
                        {}, coverage);
                }
    });
}

TEST(Kernels16, Motion)
{
    eachU16(kernels::motionTable, [](const kernels::MotionImplementation& i) {
        for (bool paired : {false, true})
            for (int decision : {Measure, NoChange, Change})
                for (const Thresholds th : {Thresholds{1000, 30000, 20000}, {30000, 1000, 70000}, {0, 65535, -1}}) {
                    const int t1 = th.t1, t2 = th.t2, thT = th.thT;
                    const auto& e = paired ? i.pairedRule : i.plainRule;
                    if (!e.kernel) continue;
                    SCOPED_TRACE(std::to_string(paired) + " decision " + std::to_string(decision) + " thT " + std::to_string(thT));
                    const int scValue = 0xABCD, maximum = 65535;
                    int returned = -1;
                    test::sweep16(
                        e.widthMultiple, 1, maximum,
                        [&](Rect d, const std::vector<Rect>& s, int w, int h) {
                            returned = e.kernel(d.data, d.pitch, s[0].data, s[0].pitch, t1, t2, thT, decision, scValue, w, h, maximum);
                        },
                        [&](const Plane16& d, const Sources& s) {
                            unsigned long long sum = 0;
                            for (std::size_t k = 0; k < d.samples.size(); ++k) sum += std::abs(d.samples[k] - s[0].samples[k]);
                            const bool change = decision == Change ||
                                                (decision < 2 && !d.samples.empty() && (thT < 0 || sum > static_cast<unsigned long long>(thT) * d.samples.size()));
                            EXPECT_EQ(returned, change ? 1 : 0);
                            return test::pointwise(d, s, [&](int a, int b, int) {
                                return change ? scValue : mapThresholds16(std::abs(a - b), t1, t2, maximum, paired);
                            });
                        });
                }
    });
}

// The scene test compares the exact sum of differences: thT one below, at and one
// above the mean differences decide (sum > thT x count) for every implementation,
// with widths that end in each of the wide and narrow steps.
TEST(Kernels16, MotionSceneTestOnTheExactSum)
{
    eachU16(kernels::motionTable, [](const kernels::MotionImplementation& i) {
        for (const int width : {8, 24, 40, 1000, 4104})
            for (const int height : {1, 3}) {
                const Plane16 a = test::random16(width, height, 65535, 5 + width), b = test::random16(width, height, 65535, 9 + height);
                unsigned long long sum = 0;
                for (std::size_t k = 0; k < a.samples.size(); ++k) sum += std::abs(a.samples[k] - b.samples[k]);
                const unsigned long long count = a.samples.size(), mean = sum / count;
                for (const long long thT : {static_cast<long long>(mean) - 1, static_cast<long long>(mean), static_cast<long long>(mean) + 1}) {
                    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " thT " + std::to_string(thT));
                    std::vector<std::uint8_t> dst = test::bytesOf(a).samples;
                    const std::vector<std::uint8_t> prev = test::bytesOf(b).samples;
                    const auto changed = i.pairedRule.kernel(dst.data(), width * 2, prev.data(), width * 2, 100, 200,
                                                             static_cast<std::int32_t>(thT), Measure, 0, width, height, 65535);
                    EXPECT_EQ(changed, sum > static_cast<unsigned long long>(thT) * count ? 1 : 0);
                }
            }
    });
}

// The strict mask's samples that are not 0 grow through the 8-connected areas of the
// permissive mask's samples that are not 0, written the slow way: a flood from each seed.
Plane16 hysteresisReference(const Plane16& strict, const Plane16& permissive, int full)
{
    Plane16 out{strict.width, strict.height, std::vector<std::uint16_t>(strict.samples.size(), 0)};
    std::vector<std::pair<int, int>> todo;
    for (int y = 0; y < strict.height; ++y)
        for (int x = 0; x < strict.width; ++x)
            if (strict.at(x, y) && permissive.at(x, y)) todo.push_back({x, y});
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        if (out.at(x, y)) continue;
        out.at(x, y) = static_cast<std::uint16_t>(full);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < out.width && ny < out.height && permissive.at(nx, ny) && !out.at(nx, ny))
                    todo.push_back({nx, ny});
            }
    }
    return out;
}

TEST(Kernels16, Hysteresis)
{
    eachU16(kernels::hysteresisTable, [](const kernels::HysteresisImplementation& i) {
        for (int maximum : depths) {
            SCOPED_TRACE(maximum);
            test::sweep16(
                i.hysteresis.widthMultiple, 2, maximum,
                [&](Rect d, const std::vector<Rect>& s, int w, int h) {
                    std::vector<std::uint8_t> visited(static_cast<std::size_t>(w) * h);
                    i.hysteresis.kernel(d.data, d.pitch, s[0].data, s[0].pitch, s[1].data, s[1].pitch, visited.data(), w, h,
                                        maximum);
                },
                [&](const Plane16&, const Sources& s) { return hysteresisReference(s[0], s[1], maximum); },
                // Sparse masks, so that areas and gaps both occur: few seeds, a permissive
                // mask with a third of its samples set.
                [](Plane16& p, int index) {
                    for (auto& v : p.samples) v = v % (index == 0 ? 23 : 3) ? 0 : v;
                });
        }
    });
}

// The window's sum, rows and columns past the edges repeating the edge samples, by the
// obvious double loop: integer lists exactly (every list here keeps it inside 64 bits),
// floating-point ones as the horizontal sums then the vertical one, in double.
template <class C>
Plane16 convolutionReference(const Plane16& src, const std::vector<C>& h, const std::vector<C>& v, int maximum)
{
    constexpr bool integer = std::is_integral_v<C>;
    using Acc = std::conditional_t<integer, long long, double>;
    const int hc = static_cast<int>(h.size()), vc = static_cast<int>(v.size());
    Acc hsum = 0, vsum = 0, normaliser = 0;
    for (C c : h) hsum += c;
    for (C c : v) vsum += c;
    for (C cv : v)
        for (C ch : h) normaliser += static_cast<Acc>(cv) * ch;
    Plane16 out = src;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            Acc s = 0;
            for (int i = 0; i < vc; ++i) {
                Acc row = 0;
                for (int k = 0; k < hc; ++k) row += static_cast<Acc>(h[k]) * src.clamped(x + k - hc / 2, y + i - vc / 2);
                s += static_cast<Acc>(v[i]) * row;
            }
            double q;
            if constexpr (integer) {
                const long long d = hsum * vsum;
                q = static_cast<double>(s / (d == 0 ? 1 : d));
            } else {
                q = s * (1.0 / static_cast<float>(normaliser));
                q = q == q ? std::floor(q + 0.5) : 0.0;
            }
            out.at(x, y) = static_cast<std::uint16_t>(std::clamp(q, 0.0, static_cast<double>(maximum)));
        }
    return out;
}

// Integer and floating-point coefficient lists with their window sizes.
struct ConvolutionLists {
    std::vector<std::vector<std::vector<int>>> integer;
    std::vector<std::vector<std::vector<float>>> floating;
};

// Every list through one implementation's kernels at both depths, each result against
// `expected` (the obvious rule, or another implementation).
template <class Expected>
void sweepConvolution(const kernels::Convolution16Implementation& i, const ConvolutionLists& lists,
                      const std::vector<int>& maxima, const Expected& expected)
{
    for (int maximum : maxima) {
        for (const auto& l : lists.integer) {
            SCOPED_TRACE(std::to_string(maximum) + " integer h0 " + std::to_string(l[0][0]) + ", " +
                         std::to_string(l[0].size()) + "x" + std::to_string(l[1].size()));
            test::sweep16(
                i.integer.widthMultiple, 1, maximum,
                [&](Rect d, const std::vector<Rect>& s, int w, int h) {
                    i.integer.kernel(d.data, d.pitch, s[0].data, s[0].pitch, l[0].data(), l[1].data(),
                                     static_cast<int>(l[0].size()), static_cast<int>(l[1].size()), w, h, maximum);
                },
                [&](const Plane16&, const Sources& s) { return expected(s[0], l[0], l[1], maximum); });
        }
        for (const auto& l : lists.floating) {
            SCOPED_TRACE(std::to_string(maximum) + " float h0 " + std::to_string(l[0][0]) + ", " +
                         std::to_string(l[0].size()) + "x" + std::to_string(l[1].size()));
            test::sweep16(
                i.floating.widthMultiple, 1, maximum,
                [&](Rect d, const std::vector<Rect>& s, int w, int h) {
                    i.floating.kernel(d.data, d.pitch, s[0].data, s[0].pitch, l[0].data(), l[1].data(),
                                      static_cast<int>(l[0].size()), static_cast<int>(l[1].size()), w, h, maximum);
                },
                [&](const Plane16&, const Sources& s) { return expected(s[0], l[0], l[1], maximum); });
        }
    }
}

TEST(Kernels16, Convolution)
{
    // Smoothing, a signed detector (negative sums limited to 0), more taps than a
    // short list, a zero normaliser, and coefficients whose sums pass 32 bits.
    // Floating point: dyadic, arbitrary, and a zero normaliser (an infinite reciprocal).
    const ConvolutionLists lists{{{{1, 2, 1}, {1, 2, 1}},
                                  {{-1, 0, 1}, {1}},
                                  {{3, 5, 7, 2, 9, 1, 4}, {1, 1, 1, 1, 1, 1}},
                                  {{1, -1}, {2, 1}},
                                  {{1 << 30, 1 << 30}, {3, -1}}},
                                 {{{0.25f, 0.5f, 0.25f}, {1, 2, 1}},
                                  {{1.5f, -0.3f, 2.2f, 0.7f}, {0.7f, 0.1f, 0.45f}},
                                  {{1, -1}, {1}}}};
    const auto* plain = kernels::convolution16Table.at(SampleType::U16, InstructionSet::Plain);
    ASSERT_NE(plain, nullptr);
    sweepConvolution(*plain, lists, {std::begin(depths), std::end(depths)}, [](const Plane16& src, const auto& h, const auto& v, int maximum) {
        return convolutionReference(src, h, v, maximum);
    });
}

// The plain kernel's result on a whole plane.
template <class C>
Plane16 plainConvolution(const Plane16& src, const std::vector<C>& h, const std::vector<C>& v, int maximum)
{
    const auto* plain = kernels::convolution16Table.at(SampleType::U16, InstructionSet::Plain);
    Plane16 out{src.width, src.height, std::vector<std::uint16_t>(src.samples.size())};
    const auto kernel = [&] {
        if constexpr (std::is_integral_v<C>) return plain->integer.kernel;
        else return plain->floating.kernel;
    }();
    kernel(reinterpret_cast<std::uint8_t*>(out.samples.data()), src.width * 2,
           reinterpret_cast<const std::uint8_t*>(src.samples.data()), src.width * 2, h.data(), v.data(),
           static_cast<int>(h.size()), static_cast<int>(v.size()), src.width, src.height, maximum);
    return out;
}

template <class Body>
void eachVectorConvolution(Body&& body)
{
    const auto* plain = kernels::convolution16Table.at(SampleType::U16, InstructionSet::Plain);
    int vectors = 0;
    for (const auto& n : test::implementations(kernels::convolution16Table, SampleType::U16)) {
        if (n.implementation == plain) continue;
        SCOPED_TRACE(n.name);
        body(*n.implementation);
        ++vectors;
    }
#if OMBREL_X86_KERNELS
    EXPECT_GT(vectors, 0) << "no vector implementation ran";
#endif
}

// The vector implementations give the plain one's bytes (the plain one is checked
// against the obvious rule above), over guarded and page-protected rectangles, on one
// list of each of their routes: unsigned 32-bit sums with a shift and with a division
// (and a window longer than the unrolled ones), signed sums; floating point in the
// integer rows (dyadic, a normaliser that is a power of two), in float lanes and in
// double lanes. At 16 bits: the depth changes only the last limit, which the test
// below takes at both.
const ConvolutionLists routeLists{
    {{{1, 2, 1}, {1, 2, 1}}, {{3, 5, 7, 2, 9, 1, 4}, {1, 1, 1, 1, 1, 1}}, {{-1, 3}, {1, 1}}},
    {{{0.25f, 0.5f, 0.25f}, {1, 2, 1}}, {{1, 1, 1}, {1, 2, 1}}, {{1.5f, -0.3f, 2.2f, 0.7f}, {0.7f, 0.1f, 0.45f}}}};

TEST(Kernels16, ConvolutionRows)
{
    eachVectorConvolution([&](const kernels::Convolution16Implementation& i) {
        sweepConvolution(i, routeLists, {65535}, [](const Plane16& src, const auto& h, const auto& v, int maximum) {
            return plainConvolution(src, h, v, maximum);
        });
    });
}

// The edges of each route, on a few plane shapes (every width past a whole number of
// vectors, for both vector widths), against the plain kernel: unsigned sums up to
// 2^32 - 2^16 with a shift and past 2^31 with a division (the top bit set), signed
// ones with a zero, a negative, a -1 and a positive normaliser and at their bound,
// vertical factors at and past the multiply's 65535, lists past the multiply-add's
// range or the 32-bit bounds (the plain kernel's 64-bit sums), windows longer than
// the unrolled ones; floating point in the integer rows (binomial 5 x 5, the
// identity, a normaliser below 1, P = 2^16 with sums up to 2^32 - 2^16) and just past
// them (a vertical 2^16, a negative coefficient), in float lanes at their bound (65535 x 255 below
// 2^24) and past it (x 257, dyadic lists past it), long lists, zero normalisers; and
// the lists above at both depths.
TEST(Kernels16, ConvolutionRowsAtTheirBounds)
{
    std::vector<std::vector<std::vector<int>>> integer = {{{16384, 16384}, {1, 1}},
                                                                {{16000, 16000}, {1, 1}},
                                                                {{-1, 0, 1}, {1}},
                                                                {{1, 2, 1}, {-1}},
                                                                {{2, -3}, {1}},
                                                                {{-8000, 8000}, {1, 1}},
                                                                {{-16384, -16384}, {1, 1}},
                                                                {{-32767, 2}, {1}},
                                                                {{32768}, {1}},
                                                                {{40000}, {1}},
                                                                {{1}, {65535}},
                                                                {{1}, {65536}},
                                                                {{1}, {-30000}},
                                                                {{1, 1}, {30000, -30000}},
                                                                {{1 << 30, 1 << 30}, {3, -1}},
                                                                {{1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 7}}};
    std::vector<std::vector<std::vector<float>>> floating = {
        {{0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f}, {1, 4, 6, 4, 1}},
        {{1}, {1}},
        {{0.125f, 0.125f}, {1}},
        {{1, 1}, {32768}},
        {{1, 1}, {65536}},
        {{0.5f, -0.5f, 1}, {1}},
        {{1, 1, 1}, {40, 45}},
        {{1}, {128, 129}},
        {{1, 255, 1}, {1, 255, 1}},
        {{0.1f, 0.2f, 0.4f, 0.2f, 0.1f, 0.3f, 0.05f}, {0.3f, -0.2f, 0.9f, 0.1f, 0.2f, 0.4f}},
        {{1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}},
        {{0.3f, -0.3f}, {1}}};
    integer.insert(integer.end(), routeLists.integer.begin(), routeLists.integer.end());
    floating.insert(floating.end(), routeLists.floating.begin(), routeLists.floating.end());
    eachVectorConvolution([&](const kernels::Convolution16Implementation& i) {
        for (int maximum : depths)
            for (int width : {1, 7, 8, 9, 15, 16, 17, 40, 100})
                for (int height : {1, 4, 9}) {
                    SCOPED_TRACE(std::to_string(maximum) + " " + std::to_string(width) + "x" + std::to_string(height));
                    const Plane16 src = test::random16(width, height, maximum, static_cast<std::uint32_t>(width * 7 + height));
                    const auto run = [&](const auto& l, auto kernel) {
                        Plane16 out{width, height, std::vector<std::uint16_t>(src.samples.size())};
                        kernel(reinterpret_cast<std::uint8_t*>(out.samples.data()), width * 2,
                               reinterpret_cast<const std::uint8_t*>(src.samples.data()), width * 2, l[0].data(),
                               l[1].data(), static_cast<int>(l[0].size()), static_cast<int>(l[1].size()), width,
                               height, maximum);
                        return out;
                    };
                    for (const auto& l : integer)
                        EXPECT_EQ(run(l, i.integer.kernel), plainConvolution(src, l[0], l[1], maximum))
                            << "integer h0 " << l[0][0] << ", " << l[0].size() << "x" << l[1].size();
                    for (const auto& l : floating)
                        EXPECT_EQ(run(l, i.floating.kernel), plainConvolution(src, l[0], l[1], maximum))
                            << "float h0 " << l[0][0] << ", " << l[0].size() << "x" << l[1].size();
                }
    });
}

} // namespace
} // namespace om
