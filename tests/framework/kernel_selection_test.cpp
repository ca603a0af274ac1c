// Picking a kernel from a family's table, and the instruction-set cap a filter takes
// from its processor arguments.

#include <gtest/gtest.h>

#include "filters/pointwise/invert.h"
#include "frameserver/env/environment.h"
#include "kernels/cpu_features.h"
#include "kernels/instruction_sets.h"
#include "tests/support/clips.h"

namespace om {
namespace {

using K = int (*)();
int plainK() { return 0; }
int sse2K() { return 1; }
int avx2K() { return 2; }

struct Fake {
    kernels::Entry<K> rule;
    kernels::Entry<K> other;
};
constexpr Fake plainFake{{&plainK}, {&plainK}};
constexpr Fake sse2Fake{{&sse2K, 8}, {}};
constexpr Fake avx2Fake{{&avx2K, 16}, {}};
constexpr kernels::Table<Fake> fakeTable{{{&plainFake, &sse2Fake, &avx2Fake}}};

int picked(InstructionSet cap, int width, kernels::Entry<K> Fake::*rule = &Fake::rule,
           SampleType type = SampleType::U8)
{
    const K k = kernels::pick(fakeTable, type, cap, width, rule);
    return k ? k() : -1;
}

TEST(KernelTable, WidestImplementationThatTakesTheWidthUnderTheCap)
{
    const int widest = static_cast<int>(cpu::widest());
    struct Case {
        InstructionSet cap;
        int width;
        int want; // before limiting to what the processor runs
    } cases[] = {
        {InstructionSet::Avx2, 32, 2}, {InstructionSet::Avx2, 0, 2},  {InstructionSet::Avx2, 24, 1},
        {InstructionSet::Avx2, 12, 0}, {InstructionSet::Sse2, 32, 1}, {InstructionSet::Plain, 32, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(picked(c.cap, c.width), std::min(c.want, widest)) << c.width;
    // A rule only the plain implementation has, and a sample type nothing is built for.
    EXPECT_EQ(picked(InstructionSet::Avx2, 32, &Fake::other), 0);
    EXPECT_EQ(picked(InstructionSet::Avx2, 32, &Fake::rule, SampleType::U16), -1);
    // The process-wide cap lowers every pick while it lives.
    {
        const cpu::ScopedCap plainOnly(InstructionSet::Plain);
        EXPECT_EQ(picked(InstructionSet::Avx2, 32), 0);
    }
    EXPECT_EQ(picked(InstructionSet::Avx2, 32), std::min(2, widest));
}

// The filter's cap and fill kernels from the arguments bound on a host with these flags.
Invert invertOn(int hostFlags, int width, std::vector<std::pair<std::string, AVSValue>> named = {})
{
    server::Environment env;
    env.overrideCpuFlags(hostFlags);
    const PClip clip = test::makeClip(env, 64, 16, 1, [](int, int, int, int) { return 0; });
    named.emplace_back("w", AVSValue(width));
    const Signature s = Invert::signature();
    std::vector<AVSValue> args(s.size());
    args[0] = AVSValue(clip);
    for (auto& [name, v] : named)
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i].nameRef() == name) args[i] = v;
    return Invert(bindArguments(AVSValue(args.data(), static_cast<int>(args.size())), s, &env));
}

TEST(FilterCap, EveryFeatureOffMeansPlainCode)
{
    const int mmxIsse = HOST_CPU_MMX | HOST_CPU_INTEGER_SSE;
    EXPECT_EQ(invertOn(mmxIsse, 64).instructionSetCap(), InstructionSet::Avx2);
    EXPECT_EQ(invertOn(HOST_CPU_MMX, 64).instructionSetCap(), InstructionSet::Avx2);
    const std::vector<std::pair<std::string, AVSValue>> off{
        {"mmx", false}, {"isse", false}, {"sse2", false}, {"d3now", false}, {"d3now2", false}, {"sse3", true}};
    EXPECT_EQ(invertOn(0xFF, 64, off).instructionSetCap(), InstructionSet::Plain);
    // A host reporting nothing leaves only plain code too.
    EXPECT_EQ(invertOn(0, 64).instructionSetCap(), InstructionSet::Plain);

    const Invert plain = invertOn(0xFF, 64, off);
    EXPECT_EQ(plain.fillKernel(0), &fillPlain);
    EXPECT_EQ(plain.copyKernel(0), &copyPlain);
    if (cpu::widest() == InstructionSet::Plain) return;
    EXPECT_NE(invertOn(mmxIsse, 64).fillKernel(0), &fillPlain);
    EXPECT_EQ(invertOn(mmxIsse, 60).fillKernel(0), &fillPlain); // not a multiple of 8
    EXPECT_NE(invertOn(mmxIsse, 64).fillKernel(1), &fillPlain); // chroma 32 wide
}

} // namespace
} // namespace om
