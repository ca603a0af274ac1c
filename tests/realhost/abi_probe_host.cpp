// Layout probe over the host's installed interface header (AviSynth+). Private
// members are opened so that their offsets can be printed; nothing is called.
// Every standard header the host's header pulls in comes first, so that the defines
// below reach only the host's declarations.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#define class struct
#define private public
#define protected public
#include <avisynth.h>
#undef class
#undef private
#undef protected

// The host's view for 2.5 plugins ends where the later interface's first addition
// (SubframePlanarA) begins in the full environment.
#define PROBE_ENV_END probe::slotOf(&IScriptEnvironment::SubframePlanarA)
#define CPU_MMX CPUF_MMX
#define CPU_INTEGER_SSE CPUF_INTEGER_SSE
#define CPU_SSE CPUF_SSE
#define CPU_SSE2 CPUF_SSE2
#define CPU_3DNOW CPUF_3DNOW
#define CPU_3DNOW_EXT CPUF_3DNOW_EXT
#define CPU_SSE3 CPUF_SSE3

#include "abi_probe.inc"
