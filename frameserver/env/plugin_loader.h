#pragma once
// Loading a plugin library through its entry point.

#include <string>

#include "host/environment.h"

namespace om::server {

struct LoadedPlugin {
    std::string path;
    std::string description;
    void* handle = nullptr;
};

// dlopens path, calls its entry point with env; throws std::runtime_error with the
// reason when the library cannot be loaded or has no entry point.
LoadedPlugin loadPlugin(const std::string& path, IScriptEnvironment* env);

// The directory of the running executable ("" when unknown).
std::string executableDirectory();

} // namespace om::server
