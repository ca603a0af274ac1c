# Cross-building for Windows with Debian's MinGW-w64 compilers (the "posix" thread model,
# which std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(OMBREL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Floating-point maths in SSE2 registers, as on x86-64: the x87 unit's wider
# intermediates would round expressions (om_lutxy past 10 bits evaluates per sample)
# differently from every other build. Every processor a 32-bit host of the C interface
# runs on has SSE2.
string(APPEND CMAKE_C_FLAGS_INIT " -msse2 -mfpmath=sse")
string(APPEND CMAKE_CXX_FLAGS_INIT " -msse2 -mfpmath=sse")
