#pragma once
// Runs a test for every implementation in a family's kernel table that this processor
// runs, for one sample type: the plain one everywhere, SSE2 on x86-64, AVX2 where the
// processor and system run it. The body gets the implementation's name (for failure
// messages) and the implementation; failures inside it are also traced with the name.
// An implementation may lack a rule (a null Entry): the body skips those.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kernels/instruction_sets.h"

namespace om::test {

template <class Implementation>
struct NamedImplementation {
    const char* name;
    const Implementation* implementation;
};

template <class Implementation>
std::vector<NamedImplementation<Implementation>> implementations(const kernels::Table<Implementation>& table,
                                                                 SampleType type = SampleType::U8)
{
    std::vector<NamedImplementation<Implementation>> out;
    for (int s = 0; s <= static_cast<int>(cpu::widest()); ++s) {
        const auto set = static_cast<InstructionSet>(s);
        if (const Implementation* i = table.at(type, set)) out.push_back({nameOf(set), i});
    }
    return out;
}

template <class Implementation, class Body>
void forEachImplementation(const kernels::Table<Implementation>& table, Body&& body)
{
    for (const NamedImplementation<Implementation>& n : implementations(table)) {
        SCOPED_TRACE(n.name);
        body(n.name, *n.implementation);
    }
}

} // namespace om::test
