#pragma once
// What the running processor can execute, read once, and the process-wide cap on it
// that tests set. This decides which implementation of a chosen rule runs; it never
// changes the bytes.

#include "kernels/sample_type.h"

// The optimised implementations are built on x86-64 only: the one place that says so.
#if defined(__x86_64__) || defined(_M_X64)
#define OMBREL_X86_KERNELS 1
#else
#define OMBREL_X86_KERNELS 0
#endif

namespace om::cpu {

bool hasAvx2();

// The widest instruction set the processor and system run (Plain where no optimised
// implementation is built).
InstructionSet widest();

// The lower of `cap`, widest() and the process-wide cap.
InstructionSet limit(InstructionSet cap);

// Lowers (or restores) the process-wide cap for the scope's life: filters built
// meanwhile pick nothing wider. For tests and benchmarks; not thread-safe against
// filters being built on other threads.
class ScopedCap {
public:
    explicit ScopedCap(InstructionSet cap);
    ~ScopedCap();
    ScopedCap(const ScopedCap&) = delete;
    ScopedCap& operator=(const ScopedCap&) = delete;

private:
    InstructionSet previous_;
};

} // namespace om::cpu
