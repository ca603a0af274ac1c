#pragma once
// The host program's side of the C interface: the avs_* functions a plugin on that
// interface calls, implemented over the 2.5 environment. The program exports them
// (see frameserver/env/c_interface.list), and a plugin finds them among its global
// symbols.

#include "host/c_interface.h"
#include "host/environment.h"

namespace om::server {

// Calls a plugin's C entry point with a view of env that lives for the call, as hosts
// do. Returns the plugin's description.
const char* callCEntryPoint(OmCPluginInitFn init, IScriptEnvironment* env);

// The queries about formats and planes (c_video_info.cpp). Nothing in the program calls
// them, so the entry point reads this to make the linker keep that file.
extern const void* const formatQueries;

} // namespace om::server
