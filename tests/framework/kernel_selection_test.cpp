// Alignment classes, acceptance and the choice among kernel variants.

#include <gtest/gtest.h>

#include "filters/pointwise/invert.h"
#include "framework/kernel_set.h"
#include "frameserver/env/environment.h"
#include "kernels/cpu_features.h"
#include "tests/support/clips.h"

namespace om {
namespace {

TEST(AlignmentClass, LargestPowerOfTwoUpTo32)
{
    const std::pair<std::int64_t, int> cases[] = {{0, 31},  {32, 31}, {64, 31}, {16, 15}, {48, 15}, {8, 7},
                                                  {24, 7},  {4, 3},   {12, 3},  {2, 1},   {6, 1},   {1, 0},
                                                  {7, 0},   {-8, 7},  {720, 15}, {716, 3}, {360, 7}};
    for (auto [n, c] : cases) EXPECT_EQ(alignmentClass(n), c) << n;
}

TEST(Accepts, CpuBitsSizesAndPointer)
{
    const Constraint need = Constraint::requirement(CpuMmx, 8);
    EXPECT_TRUE(accepts(need, Constraint::make(CpuMmx | CpuIsse, 64, 3, 1, 1)));
    EXPECT_TRUE(accepts(need, Constraint::make(CpuMmx, 0, 0, 7, 3))); // width 0 is class 31
    EXPECT_FALSE(accepts(need, Constraint::make(CpuIsse, 64, 3, 0, 0)));
    EXPECT_FALSE(accepts(need, Constraint::make(CpuMmx, 60, 3, 0, 0)));
    const Constraint aligned = Constraint::make(0, 1, 1, 16, 16);
    EXPECT_TRUE(accepts(aligned, Constraint::make(0, 3, 3, 32, 48)));
    EXPECT_FALSE(accepts(aligned, Constraint::make(0, 3, 3, 32, 40))); // pitch less aligned than the pointer
}

using TestKernel = void (*)();
void k0() {}
void k1() {}
void k2() {}

TEST(KernelSet, PickRules)
{
    KernelSet<TestKernel> set;
    EXPECT_EQ(set.pick(Constraint::make(~0u, 0, 0, 0, 0)), nullptr);
    set.add(&k0, -1, Constraint::requirement(0)); // never chosen
    EXPECT_EQ(set.pick(Constraint::make(0, 1, 1, 1, 1)), nullptr);
    set.add(&k1, 2, Constraint::requirement(CpuIsse));
    set.add(&k2, 2, Constraint::requirement(0));
    set.add(&k0, 1, Constraint::requirement(0));
    EXPECT_EQ(set.pick(Constraint::make(CpuIsse, 5, 5, 5, 5)), &k1); // first of equal priority
    EXPECT_EQ(set.pick(Constraint::make(0, 5, 5, 5, 5)), &k2);
}

// Which fill and copy priority a region of the given width gets from a filter whose
// arguments were bound on a host that reports the given flags.
struct Chosen {
    int fill, copy;
};

Chosen chosenPriorities(int hostFlags, int width, std::vector<std::pair<std::string, AVSValue>> named = {})
{
    server::Environment env;
    env.overrideCpuFlags(hostFlags);
    const PClip clip = test::makeClip(env, 64, 16, 1, [](int, int, int, int) { return 0; });
    const Signature s = Invert::signature();
    std::vector<AVSValue> args(s.size());
    args[0] = AVSValue(clip);
    for (auto& [name, v] : named)
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i].nameRef() == name) args[i] = v;
    const Invert filter(bindArguments(AVSValue(args.data(), static_cast<int>(args.size())), s, &env));
    static std::uint8_t buffer[64];
    const Constraint q = Constraint::query(filter.cpuFlags(), width, 4, buffer, 64);
    return {filter.fillVariants().pickVariant(q)->priority, filter.copyVariants().pickVariant(q)->priority};
}

TEST(FillCopySelection, ByHostFlagsArgumentsAndWidth)
{
    if (!cpu::optimisedVariantsBuilt) GTEST_SKIP() << "only plain variants on this processor";
    const int mmxIsse = HOST_CPU_MMX | HOST_CPU_INTEGER_SSE;
    EXPECT_EQ(chosenPriorities(mmxIsse, 64).fill, 2);
    EXPECT_EQ(chosenPriorities(mmxIsse, 64).copy, 2);
    EXPECT_EQ(chosenPriorities(mmxIsse, 60).fill, 0);
    EXPECT_EQ(chosenPriorities(mmxIsse, 60).copy, 0);
    EXPECT_EQ(chosenPriorities(HOST_CPU_MMX, 8).copy, 1);
    EXPECT_EQ(chosenPriorities(0xFF, 16).fill, 3);
    const Chosen off = chosenPriorities(0xFF, 64, {{"mmx", false}, {"isse", false}, {"d3now", false}});
    EXPECT_EQ(off.fill, 0);
    EXPECT_EQ(off.copy, 0);
    // "sse3" adds a bit no variant asks for.
    EXPECT_EQ(chosenPriorities(mmxIsse, 64, {{"sse3", true}}).fill, 2);
}

} // namespace
} // namespace om
