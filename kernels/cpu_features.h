#pragma once
// What the running processor can execute, read once. This decides which instruction
// set implements an optimised variant; it never changes which variant is picked.

namespace om::cpu {

bool hasAvx2();

// Off on processors other than x86-64, where only plain variants exist.
constexpr bool optimisedVariantsBuilt =
#if defined(__x86_64__) || defined(_M_X64)
    true;
#else
    false;
#endif

} // namespace om::cpu
