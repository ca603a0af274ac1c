#pragma once
// The host's C-interface functions the binding calls, looked up by name when the host
// calls an entry point, in the module that made the call: the library has no
// undefined symbols, so it loads in any host, also one that has only the 2.5
// interface (and never calls these entry points).

#include "host/c_interface.h"

namespace om::cbinding {

struct HostFunctions {
    OmCAddFunctionFn add_function = nullptr;
    OmCGetCpuFlagsFn get_cpu_flags = nullptr;
    OmCSaveStringFn save_string = nullptr;
    OmCGetErrorFn get_error = nullptr;
    OmCTakeClipFn take_clip = nullptr;
    OmCReleaseClipFn release_clip = nullptr;
    OmCSetToClipFn set_to_clip = nullptr;
    OmCGetVideoInfoFn get_video_info = nullptr;
    OmCGetFrameFn get_frame = nullptr;
    OmCClipGetErrorFn clip_get_error = nullptr;
    OmCNewCFilterFn new_c_filter = nullptr;
    OmCNewVideoFrameFn new_video_frame_a = nullptr;
    OmCMakeWritableFn make_writable = nullptr;
    OmCReleaseFrameFn release_video_frame = nullptr;
    OmCGetPitchFn get_pitch_p = nullptr;
    OmCGetReadPtrFn get_read_ptr_p = nullptr;
    OmCGetWritePtrFn get_write_ptr_p = nullptr;
    // Optional: null where the host has no frame properties.
    OmCNewVideoFramePropsFn new_video_frame_p_a = nullptr;
};

// Filled by the entry point before it registers anything; read-only afterwards.
extern HostFunctions host;

// Looks every function up in the module that holds codeAddress (the host's code that
// called the entry point), then among the process's global symbols. Returns the name
// of the first one missing that every host has, or null when all those were found.
const char* lookUpHostFunctions(const void* codeAddress, HostFunctions& out);

} // namespace om::cbinding
