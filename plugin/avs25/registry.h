#pragma once
// The 2.5 binding's filters, in registration order.

#include <span>

#include "framework/signature.h"
#include "host/environment.h"
#include "plugin/description.h"

namespace om {

struct RegistryEntry {
    const char* scriptName;
    Signature (*signature)();
    ApplyFunc create;
};

std::span<const RegistryEntry> registry();

// Registers every filter with the host; returns the plugin's description.
const char* registerFilters(IScriptEnvironment* env);

} // namespace om
