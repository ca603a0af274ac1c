// Every fill and copy implementation the processor runs, against the plain kernels.

#include <gtest/gtest.h>

#include <string>

#include "kernels/cpu_features.h"
#include "kernels/fill_copy/fill_copy.h"
#include "tests/support/implementations.h"
#include "tests/support/sweep.h"

namespace om {
namespace {

// Takes each fill and copy pair from the kernel table and runs it on planes of many sizes, pitches
// and alignments. The first test compares samples and guard bytes; the second puts the planes
// against protected pages, where an access outside the plane faults.
struct Implementation {
    std::string name;
    FillKernel fill;
    CopyKernel copy;
    int widthMultiple;
};

std::vector<Implementation> implementations()
{
    std::vector<Implementation> out;
    // The width multiple comes from the fill entry and chooses the sweep's widths for the copy as
    // well.
    for (const auto& [name, impl] : test::implementations(kernels::fillCopyTable))
        out.push_back({name, impl->fill.kernel, impl->copy.kernel, impl->fill.widthMultiple});
    return out;
}

TEST(FillCopySweep, SameBytesAsTheRuleAndNothingOutside)
{
    for (const Implementation& impl : implementations()) {
        for (const test::SweepCase& c : test::sweepCases(impl.widthMultiple)) {
            test::GuardedPlane dst(c.width, c.height, c.pitch, c.misalign, 1);
            impl.fill(dst.data(), dst.pitch(), c.width, c.height, 0x5C);
            ASSERT_TRUE(dst.guardsIntact()) << impl.name << " fill " << c.describe();
            for (std::uint8_t v : dst.image().samples) ASSERT_EQ(v, 0x5C) << impl.name << " fill " << c.describe();

            // The source has another pitch and alignment than the destination (misalignment 6
            // becomes 1), so a kernel that uses one for both is caught.
            const test::GuardedPlane src(c.width, c.height, c.pitch + 3, (c.misalign + 3) % 8, 2);
            test::GuardedPlane out(c.width, c.height, c.pitch, c.misalign, 3);
            impl.copy(out.data(), out.pitch(), src.data(), src.pitch(), c.width, c.height);
            ASSERT_TRUE(out.guardsIntact()) << impl.name << " copy " << c.describe();
            ASSERT_EQ(out.image(), src.image()) << impl.name << " copy " << c.describe();
            ASSERT_TRUE(src.guardsIntact());
        }
    }
}

TEST(FillCopySweep, RectanglesAgainstProtectedPages)
{
    using P = test::ProtectedPlane::Placement;
    for (const Implementation& impl : implementations()) {
        for (int width : {8, 24, 64, 72, 136}) {
            for (int height : {1, 3}) {
                for (P at : {P::AtStart, P::AtEnd}) {
                    // The destination's rows touch each other, while the source's rows are 8 bytes
                    // further apart.
                    test::ProtectedPlane dst(width, height, width, at);
                    impl.fill(dst.data(), dst.pitch(), width, height, 7);
                    test::ProtectedPlane src(width, height, width + 8, at);
                    impl.copy(dst.data(), dst.pitch(), src.data(), src.pitch(), width, height);
                    // One sample shows that the copy replaced the fill's 7; the main check is that
                    // no access faulted.
                    EXPECT_EQ(dst.data()[width - 1], src.data()[width - 1]) << impl.name;
                }
            }
        }
    }
}

} // namespace
} // namespace om
