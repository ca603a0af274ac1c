#pragma once
// Everything a plugin and a host share, and the plugin's entry point.

#include "host/abi.h"
#include "host/clip.h"
#include "host/environment.h"
#include "host/error.h"
#include "host/value.h"
#include "host/video_frame.h"
#include "host/video_info.h"

#if defined(_WIN32)
#define OM_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define OM_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The plugin's entry point: registers its functions, returns its description (a
// string of static lifetime: hosts keep the pointer).
using PluginInitFunction = const char*(OM_CC*)(IScriptEnvironment* env);
inline constexpr const char* PLUGIN_ENTRY_POINT_NAME = "AvisynthPluginInit2";
