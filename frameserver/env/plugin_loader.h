#pragma once
// Loading a plugin library through its entry point.

#include <string>

#include "host/environment.h"

namespace om::server {

// Which of a plugin's entry points the program calls: the 2.5 interface's, the C
// interface's (avisynth_c_plugin_init2, else avisynth_c_plugin_init), or the C one
// where the library has it and the 2.5 one otherwise (the C interface takes every
// format; the 2.5 one 8-bit 4:2:0 only).
enum class PluginInterface { Cpp25, C, Preferred };

struct LoadedPlugin {
    std::string path;
    std::string description;
    void* handle = nullptr;
};

// dlopens path, calls its entry point of that interface with env; throws
// std::runtime_error with the reason when the library cannot be loaded or has no such
// entry point.
LoadedPlugin loadPlugin(const std::string& path, IScriptEnvironment* env,
                        PluginInterface interface = PluginInterface::Cpp25);

// The directory of the running executable ("" when unknown).
std::string executableDirectory();

} // namespace om::server
