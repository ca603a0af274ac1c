#pragma once
// Runs a test for every implementation of a kernel family that this processor has:
// SSE2 always on x86-64, AVX2 where the processor and system run it, and the family's
// plain-code stand-in (on every processor) where it has one. The body gets the
// implementation's name (for failure messages) and the implementation; failures inside
// it are also traced with the name. A family with neither has none, and the body never
// runs.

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
std::vector<NamedImplementation<Implementation>> implementations(
    const kernels::PerInstructionSet<Implementation>& sets)
{
    std::vector<NamedImplementation<Implementation>> out;
#if OMBREL_X86_KERNELS
    out.push_back({"sse2", sets.sse2});
    if (cpu::hasAvx2()) out.push_back({"avx2", sets.avx2});
#endif
    // Swept like the others: on x86-64 it must give their bytes wherever they run.
    if (sets.standIn) out.push_back({"stand-in", sets.standIn});
    return out;
}

template <class Implementation, class Body>
void forEachImplementation(const kernels::PerInstructionSet<Implementation>& sets, Body&& body)
{
    for (const NamedImplementation<Implementation>& n : implementations(sets)) {
        SCOPED_TRACE(n.name);
        body(n.name, *n.implementation);
    }
}

} // namespace om::test
