// Layout probe over the plugin's own interface headers (host/). Private members are
// opened so that their offsets can be printed; nothing is called.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#define private public
#define protected public
#include "host/environment.h"
#include "host/error.h"
#undef private
#undef protected

namespace probe {
// The first virtual after the 2.5-era slots.
struct EnvEnd : IScriptEnvironment {
    virtual void probeEnd();
};
} // namespace probe
#define PROBE_ENV_END probe::slotOf(&probe::EnvEnd::probeEnd)
#define CPU_MMX HOST_CPU_MMX
#define CPU_INTEGER_SSE HOST_CPU_INTEGER_SSE
#define CPU_SSE HOST_CPU_SSE
#define CPU_SSE2 HOST_CPU_SSE2
#define CPU_3DNOW HOST_CPU_3DNOW
#define CPU_3DNOW_EXT HOST_CPU_3DNOW_EXT
#define CPU_SSE3 HOST_CPU_SSE3

#include "abi_probe.inc"
