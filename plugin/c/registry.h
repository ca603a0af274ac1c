#pragma once
// The C binding's filters, in the same order, names and parameter strings as the
// 2.5 binding's.

#include "host/c_interface.h"

namespace om::cbinding {

// Registers every filter with the host; returns the plugin's description, or a
// description naming what the host lacks when nothing could be registered.
const char* registerFilters(OmCEnvironment* env, const void* hostCode);

} // namespace om::cbinding
