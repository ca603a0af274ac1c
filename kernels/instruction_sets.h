#pragma once
// A family's kernels as one table, keyed by rule, sample type and instruction set.
//
// Each instruction-set file of a family (*_plain.cpp, *_sse2.cpp, *_avx2.cpp) defines
// one implementation: a struct with one entry per rule (a rule is what the kernel
// computes: "sobel with the paired threshold rule", "copy", ...). The family's table
// holds a pointer to each implementation by sample type and instruction set, null
// where none is built. A filter picks each plane's kernel from it once, when it is
// built (pick() below); tests sweep every implementation the processor runs
// (tests/support/implementations.h).
//
// Every rule a filter can choose has a Plain entry for any width, so that a choice
// never depends on the processor: only how fast the chosen rule runs does.

#include <cstdint>
#include <functional>
#include <type_traits>

#include "kernels/cpu_features.h"
#include "kernels/sample_type.h"

// Where the instruction-set files are not built a table has its Plain column alone.
// OMBREL_ON_X86(x) is x where they are and null elsewhere, so that a table names its
// optimised implementations without an #if of its own.
#if OMBREL_X86_KERNELS
#define OMBREL_ON_X86(x) (x)
#else
#define OMBREL_ON_X86(x) nullptr
#endif

namespace om::kernels {

// One rule's kernel in one implementation, and the region widths it handles (a
// multiple of widthMultiple, 0 included).
template <class Kernel>
struct Entry {
    Kernel kernel = nullptr;
    std::int32_t widthMultiple = 1;
};

template <class Implementation>
struct Table {
    const Implementation* columns[sampleTypeCount][instructionSetCount] = {};

    const Implementation* at(SampleType type, InstructionSet set) const
    {
        return columns[static_cast<int>(type)][static_cast<int>(set)];
    }
};

// The kernel of the rule `rule` selects (a member pointer or a callable giving the
// implementation's Entry) for this sample type and a region `width` wide: the widest
// implementation at or below `cap` (and what the processor runs) whose entry takes
// that width. Null when the table has no such kernel (a sample type not built).
template <class Implementation, class Rule>
auto pick(const Table<Implementation>& table, SampleType type, InstructionSet cap, std::int32_t width, Rule rule)
{
    using E = std::remove_cvref_t<decltype(std::invoke(rule, *table.at(type, InstructionSet::Plain)))>;
    const int top = static_cast<int>(cpu::limit(cap));
    for (int s = top; s >= 0; --s) {
        const Implementation* implementation = table.at(type, static_cast<InstructionSet>(s));
        if (!implementation) continue;
        const E& e = std::invoke(rule, *implementation);
        if (e.kernel && (e.widthMultiple <= 1 || width % e.widthMultiple == 0)) return e.kernel;
    }
    return decltype(E::kernel){};
}

// The widest implementation at or below `cap` (and what the processor runs), for the
// families whose implementations take any width; null when the sample type has none.
template <class Implementation>
const Implementation* implementationFor(const Table<Implementation>& table, SampleType type, InstructionSet cap)
{
    for (int s = static_cast<int>(cpu::limit(cap)); s >= 0; --s)
        if (const Implementation* implementation = table.at(type, static_cast<InstructionSet>(s))) return implementation;
    return nullptr;
}

} // namespace om::kernels
