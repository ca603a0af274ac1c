#include "plugin/c/host_functions.h"

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace om::cbinding {

HostFunctions host;

namespace {

struct Slot {
    const char* name;
    std::size_t offset; // of the field in HostFunctions
    bool optional = false;
};

// The host's name of each field is "avs_" and the field's name.
#define OM_HOST_FUNCTION(field) {"avs_" #field, offsetof(HostFunctions, field)}
#define OM_OPTIONAL_HOST_FUNCTION(field) {"avs_" #field, offsetof(HostFunctions, field), true}
constexpr Slot slots[] = {
    OM_HOST_FUNCTION(add_function),   OM_HOST_FUNCTION(get_cpu_flags),     OM_HOST_FUNCTION(save_string),
    OM_HOST_FUNCTION(get_error),      OM_HOST_FUNCTION(take_clip),         OM_HOST_FUNCTION(release_clip),
    OM_HOST_FUNCTION(set_to_clip),    OM_HOST_FUNCTION(get_video_info),    OM_HOST_FUNCTION(get_frame),
    OM_HOST_FUNCTION(clip_get_error), OM_HOST_FUNCTION(new_c_filter),      OM_HOST_FUNCTION(new_video_frame_a),
    OM_HOST_FUNCTION(make_writable),  OM_HOST_FUNCTION(release_video_frame), OM_HOST_FUNCTION(get_pitch_p),
    OM_HOST_FUNCTION(get_read_ptr_p), OM_HOST_FUNCTION(get_write_ptr_p),
    OM_OPTIONAL_HOST_FUNCTION(new_video_frame_p_a),
};
#undef OM_HOST_FUNCTION
#undef OM_OPTIONAL_HOST_FUNCTION

#if defined(_WIN32)
using Module = HMODULE;

Module moduleAt(const void* address)
{
    HMODULE m = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(address), &m);
    return m;
}
void* find(Module m, const char* name)
{
    return m ? reinterpret_cast<void*>(GetProcAddress(m, name)) : nullptr;
}
void done(Module) {}
#else
using Module = void*;

// A handle of the library holding address; null for the program itself, whose
// exported symbols are global anyway.
Module moduleAt(const void* address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) return nullptr;
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}
void* find(Module m, const char* name)
{
    void* f = m ? dlsym(m, name) : nullptr;
    return f ? f : dlsym(RTLD_DEFAULT, name);
}
void done(Module m)
{
    if (m) dlclose(m); // only the count RTLD_NOLOAD added
}
#endif

} // namespace

const char* lookUpHostFunctions(const void* codeAddress, HostFunctions& out)
{
    const Module m = moduleAt(codeAddress);
    const char* missing = nullptr;
    for (const Slot& s : slots) {
        void* f = find(m, s.name);
        if (!f && !s.optional && !missing) missing = s.name;
        // Every field is a function pointer of the same size as void*.
        *reinterpret_cast<void**>(reinterpret_cast<char*>(&out) + s.offset) = f;
    }
    done(m);
    return missing;
}

} // namespace om::cbinding
