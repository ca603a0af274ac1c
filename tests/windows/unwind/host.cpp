// A host executable linked the way a MinGW-built frame server is (shared runtime DLLs):
// loads the probe plugin and checks that exceptions cross the boundary both ways with
// every destructor on the way run. Prints one line per check, exits 1 on any failure.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "probe_error.h"

namespace {
[[noreturn]] void throwError(const char* msg) { throw ProbeError{msg}; }

int failures = 0;
void check(bool ok, const char* what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok)
        ++failures;
}
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: unwind_host PLUGIN.dll\n");
        return 2;
    }
    HMODULE lib = LoadLibraryA(argv[1]);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    auto hostThrow = reinterpret_cast<void (*)(const ProbeHost*, const char*)>(
        reinterpret_cast<void*>(GetProcAddress(lib, "probe_host_throw")));
    auto pluginThrow = reinterpret_cast<void (*)(const ProbeHost*)>(
        reinterpret_cast<void*>(GetProcAddress(lib, "probe_plugin_throw")));
    auto internal = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(lib, "probe_internal")));
    if (!hostThrow || !pluginThrow || !internal) {
        std::fprintf(stderr, "probe functions missing from %s\n", argv[1]);
        return 2;
    }

    int cleanups = 0;
    ProbeHost host{throwError, &cleanups};
    const char* caught = nullptr;
    try {
        hostThrow(&host, "host error");
    } catch (const ProbeError& e) {
        caught = e.msg;
    }
    check(caught && std::strcmp(caught, "host error") == 0, "host's throw through plugin frames is caught by the host");
    check(cleanups == 2, "plugin destructors ran while the host's throw unwound");

    cleanups = 0;
    caught = nullptr;
    try {
        pluginThrow(&host);
    } catch (const ProbeError& e) {
        caught = e.msg;
    }
    check(caught && std::strcmp(caught, "thrown by the plugin") == 0, "plugin's throw is caught by the host's own type");
    check(cleanups == 1, "plugin destructor ran while its own throw unwound");

    check(internal() == 42, "a throw inside the plugin is caught inside the plugin");
    return failures ? 1 : 0;
}
