// The C binding's entry points. The second one tells hosts of interface 11 that the
// plugin reads their 64-bit values; both register the same functions.

#include "host/c_interface.h"
#include "plugin/c/registry.h"

#if defined(_WIN32)
#define OM_C_EXPORT extern "C" __declspec(dllexport)
#else
#define OM_C_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The return address lies in the host's code that called us: the module to find the
// host's functions in.
OM_C_EXPORT const char* OMC_CC avisynth_c_plugin_init(OmCEnvironment* env)
{
    return om::cbinding::registerFilters(env, __builtin_extract_return_addr(__builtin_return_address(0)));
}

OM_C_EXPORT const char* OMC_CC avisynth_c_plugin_init2(OmCEnvironment* env)
{
    return om::cbinding::registerFilters(env, __builtin_extract_return_addr(__builtin_return_address(0)));
}
