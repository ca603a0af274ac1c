#pragma once
// The environment a host hands to a plugin: every slot of the host's vtable, in order.
//
// The order is the binary interface. The Itanium ABI gives the destructor two slots
// (0 and 1), so GetCPUFlags is slot 2; the Microsoft ABI gives it one. The last four
// slots came later: older hosts lack them, and a plugin for those hosts never calls
// them. Inside GetFrame the environment passed may be another view of the host; only
// slots whose meaning is the same in every view (all but AddFunction, Invoke and
// ManageCache) may be called there.

#include "host/abi.h"
#include "host/clip.h"
#include "host/error.h"
#include "host/value.h"
#include "host/video_frame.h"
#include "host/video_info.h"

class IScriptEnvironment;

// A creation function: the arguments as one array in the parameter string's order
// ('v' for an optional argument not given), the user data given to AddFunction.
using ApplyFunc = AVSValue(OM_CDECL*)(AVSValue args, void* user_data, IScriptEnvironment* env);
using ShutdownFunc = void(OM_CDECL*)(void* user_data, IScriptEnvironment* env);

// Processor feature bits reported by GetCPUFlags.
enum HostCpuFlags : int {
    HOST_CPU_FORCE = 0x01,
    HOST_CPU_FPU = 0x02,
    HOST_CPU_MMX = 0x04,
    HOST_CPU_INTEGER_SSE = 0x08,
    HOST_CPU_SSE = 0x10,
    HOST_CPU_SSE2 = 0x20,
    HOST_CPU_3DNOW = 0x40,
    HOST_CPU_3DNOW_EXT = 0x80,
    HOST_CPU_X86_64 = 0xA0, // a name for SSE2 + extended 3DNow!, never reported as such
    HOST_CPU_SSE3 = 0x100,
};

// ManageCache key that a host answers with 1 when the environment is its view for
// 2.5-era plugins (any other answer: it is not).
inline constexpr int HOST_CACHE_KEY_IS_25_VIEW = static_cast<int>(0xFFFF0200u);

class IScriptEnvironment {
public:
    // Thrown by Invoke and GetVar when there is no such function or variable.
    class NotFound {};

    enum PlanarChromaAlignmentMode { PlanarChromaAlignmentOff, PlanarChromaAlignmentOn, PlanarChromaAlignmentTest };

    // No calling convention on destructors: compilers give them their own (GCC refuses
    // a __stdcall one on 32-bit Windows, MSVC ignores it), as hosts declare them.
    virtual ~IScriptEnvironment() {}

    virtual int OM_CC GetCPUFlags() = 0;
    // A copy in the environment's string store; length -1: up to the terminating zero.
    virtual char* OM_CC SaveString(const char* s, int length = -1) = 0;
    virtual char* OM_CDECL Sprintf(const char* format, ...) = 0;
    // val: a va_list.
    virtual char* OM_CC VSprintf(const char* format, void* val) = 0;
    // printf-style; throws AvisynthError. Pass our own text as ("%s", text).
    [[noreturn]] virtual void OM_CDECL ThrowError(const char* format, ...) = 0;
    // The host keeps copies of name and params.
    virtual void OM_CC AddFunction(const char* name, const char* params, ApplyFunc apply, void* user_data) = 0;
    virtual bool OM_CC FunctionExists(const char* name) = 0;
    // args: one value or an array; arg_names: a name per element (null for positional).
    virtual AVSValue OM_CC Invoke(const char* name, const AVSValue args, const char* const* arg_names = nullptr) = 0;
    virtual AVSValue OM_CC GetVar(const char* name) = 0;
    virtual bool OM_CC SetVar(const char* name, const AVSValue& val) = 0;
    virtual bool OM_CC SetGlobalVar(const char* name, const AVSValue& val) = 0;
    virtual void OM_CC PushContext(int level = 0) = 0;
    virtual void OM_CC PopContext() = 0;
    // A writable frame of vi's format whose planes start at multiples of align (or more).
    virtual PVideoFrame OM_CC NewVideoFrame(const VideoInfo& vi, int align = FRAME_ALIGN) = 0;
    // Afterwards *pvf may be written; true when a copy had to be made.
    virtual bool OM_CC MakeWritable(PVideoFrame* pvf) = 0;
    virtual void OM_CC BitBlt(BYTE* dstp, int dst_pitch, const BYTE* srcp, int src_pitch, int row_size,
                              int height) = 0;
    // Called when the environment is destroyed.
    virtual void OM_CC AtExit(ShutdownFunc function, void* user_data) = 0;
    virtual void OM_CC CheckVersion(int version = AVISYNTH_INTERFACE_VERSION) = 0;
    virtual PVideoFrame OM_CC Subframe(PVideoFrame src, int rel_offset, int new_pitch, int new_row_size,
                                       int new_height) = 0;
    virtual int OM_CC SetMemoryMax(int mem) = 0;
    virtual int OM_CC SetWorkingDir(const char* newdir) = 0;
    virtual void* OM_CC ManageCache(int key, void* data) = 0;
    virtual bool OM_CC PlanarChromaAlignment(PlanarChromaAlignmentMode key) = 0;
    virtual PVideoFrame OM_CC SubframePlanar(PVideoFrame src, int rel_offset, int new_pitch, int new_row_size,
                                             int new_height, int rel_offsetU, int rel_offsetV, int new_pitchUV) = 0;

    // Later additions: absent in the oldest hosts, never called by this plugin.
    virtual void OM_CC DeleteScriptEnvironment() = 0;
    virtual void OM_CC ApplyMessage(PVideoFrame* frame, const VideoInfo& vi, const char* message, int size,
                                    int textcolor, int halocolor, int bgcolor) = 0;
    virtual const void* OM_CC GetAVSLinkage() = 0;
    virtual AVSValue OM_CC GetVarDef(const char* name, const AVSValue& def = AVSValue()) = 0;
};
