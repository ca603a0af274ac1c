#pragma once
// Platform details of the plugin binary interface: calling conventions, the width of
// reference counts and the atomic operations on them.
//
// Deliberately free of system headers: the layouts declared under host/ are checked
// with compilers for targets whose system headers are not installed here.

#if defined(_WIN32) && !defined(_WIN64)
// 32-bit Windows: methods take `this` on the stack and pop their arguments; the two
// variadic methods and plain functions leave that to the caller.
#define OM_CC __stdcall
#define OM_CDECL __cdecl
#else
#define OM_CC
#define OM_CDECL
#endif

using BYTE = unsigned char;

// Reference counts are `long`: 8 bytes on x86-64 Linux, 4 on Windows. The host changes
// the same words with locked instructions, so every change here is atomic too.
#if defined(_MSC_VER)
extern "C" long __cdecl _InterlockedIncrement(long volatile* addend);
extern "C" long __cdecl _InterlockedDecrement(long volatile* addend);
#pragma intrinsic(_InterlockedIncrement, _InterlockedDecrement)

namespace om::abi {
inline void countUp(long& c) { _InterlockedIncrement(&c); }
// True when the count reached 0.
inline bool countDown(long& c) { return _InterlockedDecrement(&c) == 0; }
// x86 loads of an aligned word are atomic and ordered.
inline long countOf(const long& c) { return *static_cast<const volatile long*>(&c); }
} // namespace om::abi
#else
namespace om::abi {
inline void countUp(long& c) { __atomic_fetch_add(&c, 1, __ATOMIC_RELAXED); }
inline bool countDown(long& c) { return __atomic_sub_fetch(&c, 1, __ATOMIC_ACQ_REL) == 0; }
inline long countOf(const long& c) { return __atomic_load_n(&c, __ATOMIC_ACQUIRE); }
} // namespace om::abi
#endif
