/*
 * Opens a plugin library, picks an entry point according to the requested interface and calls it
 * with the environment. When no suitable entry point is found the library is closed before the
 * exception leaves; on success the open handle passes to the caller in LoadedPlugin.
 * executableDirectory is independent of this and serves path lookup.
 */
#include "frameserver/env/plugin_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

#include "frameserver/env/c_interface.h"
#include "host/plugin_interface.h"

namespace om::server {

LoadedPlugin loadPlugin(const std::string& path, IScriptEnvironment* env, PluginInterface interface)
{
    // RTLD_NOW makes unresolved symbols fail here, with a reason from dlerror, and not at a later
    // call. RTLD_LOCAL keeps the plugin's symbols from resolving those of libraries loaded
    // afterwards.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load plugin " + path + ": " + (why ? why : "unknown reason"));
    }
    if (interface != PluginInterface::Cpp25) {
        auto init = reinterpret_cast<OmCPluginInitFn>(dlsym(handle, OMC_ENTRY_POINT_64BIT_VALUES));
        if (!init) init = reinterpret_cast<OmCPluginInitFn>(dlsym(handle, OMC_ENTRY_POINT));
        if (init) {
            const char* description = callCEntryPoint(init, env);
            return {path, description ? description : "", handle};
        }
        // Only a strict C request ends here; Preferred falls through to the 2.5 entry point.
        if (interface == PluginInterface::C) {
            dlclose(handle);
            throw std::runtime_error("cannot load plugin " + path + ": it has no " + OMC_ENTRY_POINT_64BIT_VALUES +
                                     " or " + OMC_ENTRY_POINT + " (not a plugin of the C interface)");
        }
    }
    auto init = reinterpret_cast<PluginInitFunction>(dlsym(handle, PLUGIN_ENTRY_POINT_NAME));
    if (!init) {
        dlclose(handle);
        const std::string others = interface == PluginInterface::Preferred
                                       ? std::string(OMC_ENTRY_POINT_64BIT_VALUES) + ", " + OMC_ENTRY_POINT + " or "
                                       : "";
        throw std::runtime_error("cannot load plugin " + path + ": it has no " + others + PLUGIN_ENTRY_POINT_NAME);
    }
    const char* description = init(env);
    return {path, description ? description : "", handle};
}

std::string executableDirectory()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    // readlink writes no terminating null, so the string is built from the returned length.
    std::string p(buf, static_cast<std::size_t>(n));
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? "" : p.substr(0, slash);
}

} // namespace om::server
