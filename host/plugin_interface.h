#pragma once
// Everything a plugin and a host share.

#include "clip.h"
#include "environment.h"
#include "host_error.h"
#include "refcount.h"
#include "value.h"
#include "video_frame.h"
#include "video_info.h"

#if defined(_WIN32)
#define OM_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#define OM_STDCALL __stdcall
#else
#define OM_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#define OM_STDCALL
#endif

// The plugin's entry point: registers its functions, returns its description.
using PluginInitFunction = const char* (OM_STDCALL*)(IScriptEnvironment* env);
inline constexpr const char* PLUGIN_ENTRY_POINT_NAME = "AvisynthPluginInit2";
