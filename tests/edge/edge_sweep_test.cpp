// Every edge kernel the processor runs, over the sweep's rectangles: the magnitudes
// against the matrix reference, each variant's threshold rule, and nothing read or
// written outside the rectangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "kernels/edge/edge.h"
#include "tests/edge/edge_reference.h"
#include "tests/support/implementations.h"
#include "tests/support/sweep.h"

namespace om {
namespace {

using test::EdgeMatrix;
using test::PlaneImage;

// One kernel to run, together with the matrix and threshold rule its output is checked against.
// The record is what the kernel receives: nine coefficients row by row, then the divisor.
struct Variant {
    std::string name;
    EdgeKernel kernel;
    int widthMultiple;
    bool optimisedRule;
    EdgeMatrix matrix;
    std::int16_t record[10];
};

// Takes at most nine values, since nothing stops a longer list from writing past c. A shorter list
// leaves the remaining coefficients at zero.
EdgeMatrix custom(std::initializer_list<int> c, int divisor)
{
    EdgeMatrix m{};
    int i = 0;
    for (int v : c) m.c[i++] = v;
    m.divisor = divisor;
    return m;
}

// Custom matrices: 16-bit lanes (absolute sum up to 128), 32-bit lanes (above), the
// largest coefficients, and divisors only the plain kernel takes.
const std::vector<EdgeMatrix>& customMatrices()
{
    // Built once on first use and returned by reference, because variants() walks it again for
    // each custom kernel.
    static const std::vector<EdgeMatrix> list{
        custom({1, 2, 1, 0, 0, 0, -1, -2, -1}, 16),
        custom({-128, 0, 0, 0, 0, 0, 0, 0, 0}, 64),
        custom({-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1),
        custom({129, 0, 0, 0, 0, 0, 0, 0, 0}, 64),
        // Wraps visibly in 16 bits: 250 x 200 = 50000 would read as -15536.
        custom({250, 0, 0, 0, 0, 0, 0, 0, 0}, 64),
        custom({32767, -32768, 1000, -5, 77, 12345, -32768, 32767, 3}, 1),
        custom({-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768}, 32),
        custom({3, 5, -7, 11, 13, -17, 19, 23, -29}, 100),
        custom({1, 1, 1, 1, 1, 1, 1, 1, 1}, -4),
        custom({30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000}, -32768),
        custom({5, 0, 0, 0, 0, 0, 0, 0, 0}, 3),
        custom({32767, 32767, 32767, 32767, -1, 32767, 32767, 32767, 32767}, 32767),
    };
    return list;
}

// d & (d - 1) clears the lowest set bit, so it is zero for a power of two: 64 & 63 is 0, while 100
// & 99 is 96. The d >= 1 test is needed because 0 would pass the bit test too.
bool powerOfTwoUpTo64(int d)
{
    return d >= 1 && d <= 64 && (d & (d - 1)) == 0;
}

std::vector<Variant> variants()
{
    std::vector<Variant> out;
    // The record narrows each int to 16 bits, while the reference keeps the ints. Matrices added
    // here must fit in -32768 to 32767, or kernel and reference would work from different numbers.
    const auto add = [&](const std::string& name, EdgeKernel k, int multiple, bool optimisedRule, const EdgeMatrix& m) {
        Variant v{name, k, multiple, optimisedRule, m, {}};
        for (int i = 0; i < 9; ++i) v.record[i] = static_cast<std::int16_t>(m.c[i]);
        v.record[9] = static_cast<std::int16_t>(m.divisor);
        out.push_back(v);
    };
    using kernels::EdgeImplementation;
    // The position in both arrays is also the index into the rule table, so their order has to
    // follow the table's order of detectors.
    const test::EdgeMatrix* named[3] = {&test::sobelMatrix, &test::robertsMatrix, &test::laplaceMatrix};
    const char* names[3] = {"sobel", "roberts", "laplace"};
    for (const auto& [set, impl] : test::implementations(kernels::edgeTable)) {
        for (const bool paired : {false, true}) {
            const kernels::Entry<EdgeKernel>* rules = paired ? impl->pairedRule : impl->plainRule;
            const std::string prefix = std::string(set) + (paired ? " paired " : " plain ");
            for (int op = 0; op < 3; ++op)
                if (rules[op].kernel)
                    add(prefix + names[op], rules[op].kernel, rules[op].widthMultiple, paired, *named[op]);
            // Inside this loop the name hides the custom() helper above. A set without a custom
            // kernel for this rule adds no custom variants.
            const kernels::Entry<EdgeKernel>& custom = rules[kernels::EdgeCustom];
            if (!custom.kernel) continue;
            for (const EdgeMatrix& m : customMatrices()) {
                // A paired-rule custom kernel handed another divisor falls back to the plain rule.
                add(prefix + "custom /" + std::to_string(m.divisor), custom.kernel, custom.widthMultiple,
                    paired && powerOfTwoUpTo64(m.divisor), m);
            }
        }
    }
    return out;
}

// Two variants that agree here must give the same picture for the same source and thresholds,
// whatever kernel they run. Name and kernel are therefore left out of the comparison.
bool sameRule(const Variant& a, const Variant& b)
{
    return a.optimisedRule == b.optimisedRule && a.matrix.divisor == b.matrix.divisor &&
           std::equal(std::begin(a.matrix.c), std::end(a.matrix.c), std::begin(b.matrix.c));
}

TEST(EdgeSweep, EveryVariantMatchesTheReferenceAndStaysInside)
{
    // (0, 255) shows the magnitudes; (60, 20) the threshold rule; (10, 10) the default.
    const int thresholds[3][2] = {{0, 255}, {60, 20}, {10, 10}};
    const std::vector<Variant> all = variants();
    std::set<int> multiples;
    for (const Variant& v : all) multiples.insert(v.widthMultiple);
    // The variants of one width multiple get the same cases and sources, so each case's
    // reference is worked out once for every matrix and rule among them.
    for (const int multiple : multiples) {
        int index = 0;
        for (const test::SweepCase& c : test::sweepCases(multiple, {8, 16, 64, 72, 88})) {
            // Successive cases take the three pairs in turn. At (60, 20) a magnitude of 40 gives 0
            // by the plain rule and 40 by the optimised one; at (10, 10) both rules give 0 up to
            // 10 and 255 above.
            const int* t = thresholds[index++ % 3];
            // Emptied for each case, because source and thresholds change with it. The stored
            // pointers refer to elements of all, which must not be resized meanwhile.
            std::vector<std::pair<const Variant*, PlaneImage>> references;
            for (const Variant& v : all) {
                if (v.widthMultiple != multiple) continue;
                // Source and destination differ in pitch and misalignment, so a kernel that mixes
                // them up shows. The arguments depend on the case alone, which is what lets
                // variants share a reference.
                const test::GuardedPlane src(c.width, c.height, c.pitch + 3, (c.misalign + 5) % 8,
                                             static_cast<std::uint32_t>(index));
                test::GuardedPlane dst(c.width, c.height, c.pitch, c.misalign, 7);
                v.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), v.record, t[0], t[1], c.width, c.height, 255);
                ASSERT_TRUE(dst.guardsIntact()) << v.name << " " << c.describe();
                ASSERT_TRUE(src.guardsIntact()) << v.name << " " << c.describe();
                auto known = std::find_if(references.begin(), references.end(),
                                          [&](const auto& r) { return sameRule(*r.first, v); });
                if (known == references.end()) {
                    references.emplace_back(&v, test::referenceEdge(src.image(), v.matrix, t[0], t[1], v.optimisedRule));
                    // emplace_back may move the storage and invalidates the end iterator held in
                    // known, so it has to be set again.
                    known = references.end() - 1;
                }
                ASSERT_EQ(dst.image(), known->second)
                    << v.name << " " << c.describe() << " thresholds " << t[0] << " " << t[1];
            }
        }
    }
}

// A stray read leaves guard bytes unchanged, so guardsIntact() cannot report it. Here the planes
// lie against protected pages, at the start and at the end in turn.
TEST(EdgeSweep, RectanglesAgainstProtectedPages)
{
    using P = test::ProtectedPlane::Placement;
    for (const Variant& v : variants()) {
        // widthMultiple is not consulted, so this loop relies on each variant accepting these
        // multiples of 8.
        for (int width : {8, 16, 64, 72, 88, 136}) {
            // One row is top and bottom edge at once, two rows have no inner row, and three have
            // exactly one.
            for (int height : {1, 2, 3}) {
                for (P at : {P::AtStart, P::AtEnd}) {
                    test::ProtectedPlane src(width, height, width + 1, at);
                    test::ProtectedPlane dst(width, height, width, at);
                    src.fillRandom(static_cast<std::uint32_t>(width + height));
                    // The input is copied before the kernel runs, so the expected picture cannot
                    // depend on what the kernel does to the source.
                    const PlaneImage in = test::makePlane(
                        width, height, [&](int x, int y) { return src.data()[y * src.pitch() + x]; });
                    // With 0 and 255 both rules return the magnitude itself, as it cannot exceed
                    // 255. This test therefore covers arithmetic and reach, not the threshold
                    // rules.
                    v.kernel(dst.data(), dst.pitch(), src.data(), src.pitch(), v.record, 0, 255, width, height, 255);
                    const PlaneImage out = test::makePlane(
                        width, height, [&](int x, int y) { return dst.data()[y * dst.pitch() + x]; });
                    ASSERT_EQ(out, test::referenceEdge(in, v.matrix, 0, 255, v.optimisedRule))
                        << v.name << " " << width << "x" << height;
                }
            }
        }
    }
}

} // namespace
} // namespace om
