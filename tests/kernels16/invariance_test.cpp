// The 16-bit rules are the 8-bit rules scaled: a picture whose samples are 8-bit
// samples times 257, with its sample-valued parameters scaled the same way, gives the
// 8-bit result times 257, exactly for the rules that only compare samples and within
// one 8-bit step (257) for those that average them. The plain kernels of both sample
// types, side by side.

#include <gtest/gtest.h>

#include "kernels/edge/convolution.h"
#include "kernels/edge/convolution16.h"
#include "kernels/edge/edge.h"
#include "kernels/edge/hysteresis.h"
#include "kernels/morphology/morphology.h"
#include "kernels/pointwise/binarize.h"
#include "kernels/pointwise/invert.h"
#include "kernels/pointwise/logic.h"
#include "kernels/pointwise/merge.h"
#include "kernels/temporal/motion.h"
#include "tests/kernels16/planes16.h"

namespace om {
namespace {

// A lambda may not capture a structured binding in every compiler this builds with.
struct Thresholds {
    // Only thT has a default, so the edge cases can list just t1 and t2 while the motion cases
    // give all three. At 16 bits t1 and t2 go through level(), because samples are compared with
    // them, and thT goes through scaled().
    int t1, t2, thT = 0;
};

using test::Plane16;
using test::PlaneImage;
using test::Rect;

// A level threshold t (a sample is "above" it) becomes the top of t's step, so that
// the 16-bit comparison of anything between two scaled levels falls where the 8-bit
// one does; a distance or a fill value is scaled as a sample is.
int level(int t) { return t < 0 ? t : std::min(65535, (t + 1) * 257 - 1); }
// The top of the range maps onto the top: 255 gives 65535. Differences scale the same way, since
// the distance between two scaled samples is 257 times the 8-bit distance.
int scaled(int v) { return v * 257; }

// Returns what the kernel returns (motion's scene decision), 0 for the others.
using Call = std::function<int(Rect dst, const std::vector<Rect>& sources, int width, int height, bool sixteen)>;

// One rule with one set of parameters. The same call runs at both depths and chooses the table
// entry, the scaled parameters and the maximum from its last argument, so the two runs cannot
// drift apart in anything else.
struct Case {
    std::string name;
    // The test builds exactly this many source planes, so it must cover the highest src index the
    // call uses; rules that work on the destination alone have 0.
    int sources;
    // Counted in 16-bit units, so 257 allows one 8-bit step either way.
    int tolerance; // 0: exact
    Call call;
};

// The table must hold a plain implementation for the sample type, as the entry is dereferenced
// unconditionally. The reference points into the table, which has to outlive its use.
template <class Implementation>
const Implementation& plainOf(const kernels::Table<Implementation>& table, SampleType type)
{
    return *table.at(type, InstructionSet::Plain);
}

// Runs a call on 8-bit planes or on their 16-bit forms, in buffers with padded pitches.
template <class P>
P apply(const Call& call, const P& dst, const std::vector<P>& sources, bool sixteen, int& returned)
{
    // The plane type decides the sample size here, while the kernel is chosen by `sixteen`; the
    // caller has to pass a pair that agrees, Plane16 with true and PlaneImage with false.
    constexpr int bytes = std::is_same_v<P, Plane16> ? 2 : 1;
    // The extra is in samples, not bytes, so a 16-bit pitch stays even: a width of 45 with 3 extra
    // gives 48 bytes at 8 bits and 96 at 16.
    const auto pitchOf = [](const P& p, int extra) { return (p.width + extra) * bytes; };
    const auto fill = [&](const P& p, int pitch) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pitch) * p.height);
        for (int y = 0; y < p.height; ++y)
            std::memcpy(buffer.data() + static_cast<std::size_t>(y) * pitch, &p.samples[static_cast<std::size_t>(y) * p.width],
                        static_cast<std::size_t>(p.width) * bytes);
        return buffer;
    };
    // The destination gets 3 extra samples and the sources 5, 6 and so on, so no two pitches are
    // equal and a kernel that steps one plane by another's pitch reads or writes displaced rows.
    const int dstPitch = pitchOf(dst, 3);
    std::vector<std::uint8_t> out = fill(dst, dstPitch);
    std::vector<std::vector<std::uint8_t>> buffers;
    std::vector<Rect> rects;
    for (std::size_t s = 0; s < sources.size(); ++s) buffers.push_back(fill(sources[s], pitchOf(sources[s], 5 + static_cast<int>(s))));
    // The pitch expression must match the one used to fill the buffer in the loop above, or the
    // kernel would see the rows shifted. The rectangles only point into `buffers`, which therefore
    // stays alive until the call has returned.
    for (std::size_t s = 0; s < sources.size(); ++s) rects.push_back({buffers[s].data(), pitchOf(sources[s], 5 + static_cast<int>(s))});
    // The destination already holds its input, because several rules work in place or combine it
    // with the sources.
    returned = call({out.data(), dstPitch}, rects, dst.width, dst.height, sixteen);
    P result = dst;
    for (int y = 0; y < dst.height; ++y)
        std::memcpy(&result.samples[static_cast<std::size_t>(y) * dst.width], out.data() + static_cast<std::size_t>(y) * dstPitch,
                    static_cast<std::size_t>(dst.width) * bytes);
    return result;
}

// Builds the list of rules by parameter sets. The calls run after this function has returned, so
// they capture by value: the loop variables, the small helpers, the coefficient lists and the
// matrices are all copied into each closure.
std::vector<Case> cases()
{
    std::vector<Case> out;
    const auto type = [](bool sixteen) { return sixteen ? SampleType::U16 : SampleType::U8; };
    const auto full = [](bool sixteen) { return sixteen ? 65535 : 255; };

    // Inverting against the maximum scales without a remainder: 65535 - 257 * 100 is 39835, which
    // is 257 * 155, so no tolerance is needed.
    out.push_back({"invert", 0, 0, [=](Rect d, const std::vector<Rect>&, int w, int h, bool s) {
                       plainOf(kernels::invertTable, type(s)).invert.kernel(d.data, d.pitch, w, h, full(s));
                       return 0;
                   }});
    // The thresholds take in both ends: above -1 lies every sample, above 255 none. In between,
    // level(77) is 20045, so a scaled 77 (19789) is still not above it and a scaled 78 (20046) is,
    // just as at 8 bits.
    for (int t : {-1, 0, 77, 128, 254, 255})
        for (bool above : {true, false})
            out.push_back({"binarize t " + std::to_string(t) + (above ? " above" : " at or below"), 0, 0,
                           [=](Rect d, const std::vector<Rect>&, int w, int h, bool s) {
                               const auto& i = plainOf(kernels::binarizeTable, type(s));
                               (above ? i.above : i.atOrBelow).kernel(d.data, d.pitch, s ? level(t) : t, w, h, full(s));
                               return 0;
                           }});
    // A sample times 257 is its byte repeated in both halves (0x5A becomes 0x5A5A), so bitwise
    // operations as well as comparisons carry over exactly.
    for (int r = 0; r < kernels::logicRuleCount; ++r)
        out.push_back({"logic rule " + std::to_string(r), 1, 0, [=](Rect d, const std::vector<Rect>& src, int w, int h, bool s) {
                           plainOf(kernels::logicTable, type(s)).rules[r].kernel(d.data, d.pitch, src[0].data, src[0].pitch, w, h);
                           return 0;
                       }});
    out.push_back({"merge", 2, 257, [=](Rect d, const std::vector<Rect>& src, int w, int h, bool s) {
                       plainOf(kernels::mergeTable, type(s))
                           .byEight.kernel(d.data, d.pitch, src[0].data, src[0].pitch, src[1].data, src[1].pitch, w, h, full(s));
                       return 0;
                   }});
    // Here t is a distance between samples, hence scaled() and not level(): 20 becomes 5140, and a
    // difference of 21 becomes 5397, on the same side of the limit as before.
    for (int n = 0; n < 4; ++n)
        for (bool expand : {true, false})
            for (int t : {0, 20, 255})
                out.push_back({(expand ? "expand " : "inpand ") + std::to_string(n) + " t " + std::to_string(t), 1, 0,
                               [=](Rect d, const std::vector<Rect>& src, int w, int h, bool s) {
                                   const auto& i = plainOf(kernels::extremumTable, type(s));
                                   (expand ? i.expand[n] : i.inpand[n])
                                       .kernel(d.data, d.pitch, src[0].data, src[0].pitch, s ? scaled(t) : t, w, h);
                                   return 0;
                               }});
    for (bool inflate : {true, false})
        for (int t : {3, 255})
            out.push_back({(inflate ? "inflate t " : "deflate t ") + std::to_string(t), 1, 257,
                           [=](Rect d, const std::vector<Rect>& src, int w, int h, bool s) {
                               const auto& i = plainOf(kernels::averageTable, type(s));
                               (inflate ? i.inflate : i.deflate)
                                   .kernel(d.data, d.pitch, src[0].data, src[0].pitch, s ? scaled(t) : t, w, h);
                               return 0;
                           }});
    // The detectors divide their sums (by 2, 8 or the divisor) and round down, which
    // scaled samples do not repeat exactly: their magnitudes are within a step, while
    // which of the three outcomes a sample gets is the same as at 8 bits.
    struct Custom {
        // Nine coefficients followed by the divisor. They are not sample values, so both depths
        // get the same numbers and only the sum grows by 257.
        std::int16_t m[10];
    };
    const Custom customs[] = {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                              {{1, 2, 1, 0, 0, 0, -1, -2, -1, 4}},
                              {{3, -7, 0, 1, 9, -2, 0, 0, -5, 3}}};
    // The threshold has to be the top of its step because of the rounding. A sum of 21 halved is
    // 10 at 8 bits and 5397 / 2 = 2698 at 16; level(10) is 2826, so neither is above the
    // threshold, whereas scaled(10) = 2570 would put the 16-bit one above. Only the custom
    // operator runs with all three matrices; the others are passed the first.
    for (int op = 0; op < kernels::edgeOperatorCount; ++op)
        for (bool paired : {false, true})
            for (const Thresholds th : {Thresholds{10, 60}, {60, 10}, {0, 255}, {-1, 254}})
                for (int c = 0; c < (op == kernels::EdgeCustom ? 3 : 1); ++c)
                    out.push_back({"edge " + std::to_string(op) + (paired ? " paired " : " plain ") + std::to_string(th.t1) + "," +
                                       std::to_string(th.t2) + " matrix " + std::to_string(c),
                                   1, 257, [=](Rect d, const std::vector<Rect>& src, int w, int h, bool s) {
                                       const auto& i = plainOf(kernels::edgeTable, type(s));
                                       (paired ? i.pairedRule[op] : i.plainRule[op])
                                           .kernel(d.data, d.pitch, src[0].data, src[0].pitch, customs[c].m,
                                                   s ? level(th.t1) : th.t1, s ? level(th.t2) : th.t2, w, h, full(s));
                                       return 0;
                                   }});
    // The convolution's quotients are truncated (integer lists) or rounded (floating
    // point) after the division, which scaled sums do not repeat exactly. The lists
    // keep the 8-bit sums inside 32 bits, where those wrap.
    struct IntLists {
        std::vector<int> h, v;
    };
    // The last pair has large coefficients: its 8-bit sum reaches 22000 * 4 * 255 = 22440000,
    // which fits in 32 bits, but 257 times that is 5767080000, which does not. The 16-bit kernel
    // must therefore sum in a wider type to agree.
    for (const IntLists& l : {IntLists{{1, 2, 1}, {1, 2, 1}}, IntLists{{-1, 0, 1}, {1, 2, 1}}, IntLists{{3, 5, 7, 2, 9, 1, 4}, {1, 1, 1, 1, 1, 1}},
                              IntLists{{1, -1}, {1}}, IntLists{{1000, 20000, 1000}, {-3, 4}}})
        out.push_back({"convolution integer " + std::to_string(l.h.size()) + "x" + std::to_string(l.v.size()), 1, 257,
                       [=](Rect d, const std::vector<Rect>& src, int w, int h, bool s) {
                           const int hc = static_cast<int>(l.h.size()), vc = static_cast<int>(l.v.size());
                           // The depths take different routes: the 16-bit kernel comes straight
                           // from its own table and is given the maximum, while the 8-bit one is a
                           // function that is handed the plain row implementation.
                           if (s)
                               plainOf(kernels::convolution16Table, SampleType::U16)
                                   .integer.kernel(d.data, d.pitch, src[0].data, src[0].pitch, l.h.data(), l.v.data(), hc, vc,
                                                   w, h, 65535);
                           else
                               convolutionIntWith(plainOf(kernels::convolution::rowsTable, SampleType::U8), d.data, d.pitch,
                                                  src[0].data, src[0].pitch, l.h.data(), l.v.data(), hc, vc, w, h);
                           return 0;
                       }});
    struct FloatLists {
        std::vector<float> h, v;
    };
    for (const FloatLists& l : {FloatLists{{0.25f, 0.5f, 0.25f}, {1, 2, 1}}, FloatLists{{1.5f, -0.3f, 2.2f, 0.7f}, {0.7f, 0.1f, 0.45f}},
                                FloatLists{{1, 1, 1, 1, 1, 1, 1}, {1, 1, 1}}, FloatLists{{1, -1}, {1}}})
        out.push_back({"convolution float " + std::to_string(l.h.size()) + "x" + std::to_string(l.v.size()), 1, 257,
                       [=](Rect d, const std::vector<Rect>& src, int w, int h, bool s) {
                           const int hc = static_cast<int>(l.h.size()), vc = static_cast<int>(l.v.size());
                           // As for the integer lists, except that the 8-bit function also needs a
                           // plan, worked out from the same lists and counts it is called with.
                           if (s)
                               plainOf(kernels::convolution16Table, SampleType::U16)
                                   .floating.kernel(d.data, d.pitch, src[0].data, src[0].pitch, l.h.data(), l.v.data(), hc,
                                                    vc, w, h, 65535);
                           else
                               convolutionFloatWith(plainOf(kernels::convolution::rowsTable, SampleType::U8), d.data, d.pitch,
                                                    src[0].data, src[0].pitch, l.h.data(), l.v.data(), hc, vc, w, h,
                                                    floatConvolutionPlan(l.h.data(), l.v.data(), hc, vc));
                           return 0;
                       }});
    out.push_back({"hysteresis", 2, 0, [=](Rect d, const std::vector<Rect>& src, int w, int h, bool s) {
                       // Scratch space of one byte per sample at either depth, without row
                       // padding. It is created anew for each call, so each run starts from zeros
                       // and no marks carry over from the other depth.
                       std::vector<std::uint8_t> visited(static_cast<std::size_t>(w) * h);
                       plainOf(kernels::hysteresisTable, type(s))
                           .hysteresis.kernel(d.data, d.pitch, src[0].data, src[0].pitch, src[1].data, src[1].pitch,
                                              visited.data(), w, h, full(s));
                       return 0;
                   }});
    // The mean difference is compared exactly (the sum against th.thT times the count), so
    // th.thT scales as a sample does.
    for (bool paired : {false, true})
        for (int decision : {Measure, NoChange, Change})
            for (const Thresholds th : {Thresholds{10, 60, 40}, {60, 10, 90}, {0, 255, 0}})
                out.push_back({"motion " + std::to_string(paired) + " decision " + std::to_string(decision) + " th.thT " +
                                   std::to_string(th.thT),
                               1, 0, [=](Rect d, const std::vector<Rect>& src, int w, int h, bool s) {
                                   const auto& i = plainOf(kernels::motionTable, type(s));
                                   // The one call whose result matters beyond the picture: the
                                   // test requires the same decision at both depths. For 64
                                   // samples and a thT of 40, a sum of 2561 exceeds 2560; scaled,
                                   // 658177 exceeds 10280 * 64 = 657920.
                                   return (paired ? i.pairedRule : i.plainRule)
                                                              .kernel(d.data, d.pitch, src[0].data, src[0].pitch,
                                                                      s ? level(th.t1) : th.t1, s ? level(th.t2) : th.t2,
                                                                      s ? scaled(th.thT) : th.thT, decision, s ? scaled(200) : 200,
                                                                      w, h, full(s));
                               }});
    return out;
}

// Runs each case at both depths on the same pictures and compares every sample. The 8-bit result
// is the reference, so this shows that the depths agree, not that the 8-bit rule itself is right.
TEST(Kernels16, EightBitRulesScaled)
{
    // A noisy picture and a smooth one (small differences, gentle edges, many ties).
    std::mt19937 rng(25);
    // The generator is shared by all pictures, with a fixed seed: runs repeat exactly, but adding
    // or moving a case changes the pictures of those after it.
    const auto noisy = [&](int w, int h) { return test::randomPlane(w, h, rng()); };
    const auto smooth = [&](int w, int h) {
        // Horizontal neighbours differ by -5 to 11. The largest value, at 45 x 11, is 132 + 50 + 8
        // = 190, so the sum never wraps in 8 bits.
        return test::makePlane(w, h, [&](int x, int y) { return static_cast<std::uint8_t>(3 * x + 5 * y + rng() % 9); });
    };
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (int picture = 0; picture < 2; ++picture)
            for (const auto& size : {std::pair{45, 11}, std::pair{1, 3}, std::pair{16, 1}}) {
                // Besides an ordinary size, a single column and a single row leave samples without
                // neighbours on two sides, where the edge handling decides the result.
                const int w = size.first, h = size.second;
                const auto make = [&] { return picture == 0 ? noisy(w, h) : smooth(w, h); };
                const PlaneImage dst = make();
                std::vector<PlaneImage> sources;
                for (int s = 0; s < c.sources; ++s) sources.push_back(make());
                std::vector<Plane16> sources16;
                // The 16-bit sources are derived from the 8-bit ones; calling make() again would
                // draw a different picture.
                for (const PlaneImage& s : sources) sources16.push_back(test::times257(s));
                int returned8 = 0, returned16 = 0;
                const PlaneImage r8 = apply(c.call, dst, sources, false, returned8);
                const Plane16 r16 = apply(c.call, test::times257(dst), sources16, true, returned16);
                ASSERT_EQ(returned16, returned8) << w << "x" << h << " picture " << picture;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // With a tolerance of 257, an 8-bit 10 accepts 2313 to 2827. A failed
                        // assertion ends the whole test, so the cases after it do not run.
                        const int expected = 257 * r8.at(x, y), got = r16.at(x, y);
                        ASSERT_LE(std::abs(got - expected), c.tolerance)
                            << w << "x" << h << " picture " << picture << " at " << x << "," << y << ": 8-bit "
                            << int(r8.at(x, y)) << ", 16-bit " << got;
                    }
            }
    }
}

} // namespace
} // namespace om
