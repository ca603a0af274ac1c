// A plugin DLL linked like om_ombrel.dll, whose frames the host's exceptions cross.

#include <stdexcept>
#include <string>

#include "probe_error.h"

namespace {
struct Cleanup {
    int* count;
    ~Cleanup() { ++*count; }
};

[[gnu::noinline]] void nested(const ProbeHost& host, const char* msg)
{
    Cleanup inner{host.cleanups};
    host.throwError(msg);
}
}

// The host's throw passes two of our frames, each with an object to destroy.
extern "C" __declspec(dllexport) void probe_host_throw(const ProbeHost* host, const char* msg)
{
    Cleanup outer{host->cleanups};
    nested(*host, msg);
}

// Our own throw, caught by the host as its own type.
extern "C" __declspec(dllexport) void probe_plugin_throw(const ProbeHost* host)
{
    Cleanup outer{host->cleanups};
    throw ProbeError{"thrown by the plugin"};
}

// A throw that stays inside the plugin (the standard library's, caught by us).
extern "C" __declspec(dllexport) int probe_internal()
{
    try {
        return std::stoi(std::string("not a number"));
    } catch (const std::invalid_argument&) {
        return 42;
    }
}
