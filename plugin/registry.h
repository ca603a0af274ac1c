#pragma once
// The plugin's filters, in registration order.

#include <span>

#include "framework/signature.h"
#include "host/environment.h"

namespace om {

struct RegistryEntry {
    const char* scriptName;
    Signature (*signature)();
    ApplyFunc create;
};

std::span<const RegistryEntry> registry();

// Registers every filter with the host; returns the plugin's description.
const char* registerFilters(IScriptEnvironment* env);

inline constexpr const char* pluginDescription = "Ombrel: a set of tools to work with masks";

} // namespace om
