#pragma once
// What a plugin may ask of its host.

#include "clip.h"
#include "host_error.h"
#include "value.h"
#include "video_frame.h"
#include "video_info.h"

class IScriptEnvironment;

using ApplyFunc = AVSValue (*)(AVSValue args, void* user_data, IScriptEnvironment* env);

// Processor feature bits reported by GetCPUFlags.
enum HostCpuFlags : int {
    HOST_CPU_MMX = 0x04,
    HOST_CPU_INTEGER_SSE = 0x08,
    HOST_CPU_SSE = 0x10,
    HOST_CPU_SSE2 = 0x20,
    HOST_CPU_3DNOW = 0x40,
    HOST_CPU_3DNOW_EXT = 0x80,
};

class IScriptEnvironment {
public:
    virtual ~IScriptEnvironment() = default;

    virtual int GetCPUFlags() = 0;
    // The host keeps its own copies of name and params.
    virtual void AddFunction(const char* name, const char* params, ApplyFunc apply, void* user_data) = 0;
    // printf-style; raises HostError and never returns.
    [[noreturn]] virtual void ThrowError(const char* format, ...) = 0;
    // A writable frame of vi's format whose planes start at multiples of align.
    virtual PVideoFrame NewVideoFrame(const VideoInfo& vi, int align = 16) = 0;
    // Afterwards *frame may be written; returns true when a copy had to be made.
    virtual bool MakeWritable(PVideoFrame* frame) = 0;
};
