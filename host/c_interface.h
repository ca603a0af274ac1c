/* The frame server's C interface, as the plugin's C binding and the test client use it.
 *
 * Valid C and C++, free of system headers (like the rest of host/), so the layouts can
 * be checked with compilers for targets whose headers are not installed. Only what we
 * call or implement is declared. The functions are the host's exports (avs_add_function,
 * avs_take_clip, ...), looked up by name at run time: the OmC*Fn types below are their
 * signatures.
 *
 * Calling convention: __stdcall on 32-bit Windows for hosts built with Microsoft's
 * compiler (and classic hosts), the plain C convention everywhere else. A 32-bit
 * build for a host built with GCC defines OMC_PLAIN_CONVENTION.
 */
#ifndef OMBREL_HOST_C_INTERFACE_H
#define OMBREL_HOST_C_INTERFACE_H

#if defined(_WIN32) && !defined(_WIN64) && !defined(OMC_PLAIN_CONVENTION)
#define OMC_CC __stdcall
#else
#define OMC_CC
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque to the plugin: the host's own objects behind a pointer. */
typedef struct OmCEnvironment OmCEnvironment;
typedef struct OmCClip OmCClip;
typedef struct OmCFrame OmCFrame;

/* The same 48 bytes as the 2.5 interface's clip description. */
typedef struct OmCVideoInfo {
    int width; /* 0: no video */
    int height;
    unsigned fps_numerator;
    unsigned fps_denominator;
    int num_frames;
    int pixel_type;
    int audio_samples_per_second;
    int sample_type;
    long long num_audio_samples;
    int nchannels;
    int image_type;
} OmCVideoInfo;

/* A value: 2-byte type code, 2-byte array size, 8-byte payload (4 on 32-bit hosts,
 * where 64-bit numbers are held behind a pointer). Types: 'v' void, 'c' clip,
 * 'b' bool, 'i' int, 'f' float, 's' string, 'a' array, 'e' error (a string the host
 * raises as the script error), and from hosts of interface 11 on, for plugins that
 * export the second entry point, 'l' 64-bit int and 'd' double. */
typedef struct OmCValue {
    short type;
    short array_size;
    union {
        void* clip; /* the host's clip; reach it through take_clip only */
        char boolean;
        int integer;
        float floating_pt;
        const char* string;
        const struct OmCValue* array;
#if defined(_WIN64) || defined(__x86_64__) || defined(__aarch64__) || defined(__LP64__)
        long long longlong;
        double double_pt;
#else
        long long* longlong_ptr;
        double* double_pt_ptr;
#endif
    } d;
} OmCValue;

typedef struct OmCFilterInfo OmCFilterInfo;

/* What the host keeps of a filter made with new_c_filter. The host fills child (when
 * asked to store it), vi (the child's), env; the plugin sets the callbacks it serves
 * (null: the host forwards to the child) and user_data. A callback that fails sets
 * error to a string that outlives the call and returns null / -1. */
struct OmCFilterInfo {
    OmCClip* child;
    OmCVideoInfo vi;
    OmCEnvironment* env; /* valid for the filter's life, unlike a creation call's */
    OmCFrame*(OMC_CC* get_frame)(OmCFilterInfo* fi, int n);
    int(OMC_CC* get_parity)(OmCFilterInfo* fi, int n);
    int(OMC_CC* get_audio)(OmCFilterInfo* fi, void* buf, long long start, long long count);
    /* The host asks about threading here too: answer what the filter supports. */
    int(OMC_CC* set_cache_hints)(OmCFilterInfo* fi, int cachehints, int frame_range);
    /* Called once when the host drops the filter's clip. */
    void(OMC_CC* free_filter)(OmCFilterInfo* fi);
    const char* error;
    void* user_data;
};

/* The layouts every host has (checked against a host's own header by the layout probe;
 * these hold where no host header is at hand). */
#ifdef __cplusplus
#define OMC_ASSERT(c, why) static_assert(c, why)
#else
#define OMC_ASSERT(c, why) _Static_assert(c, why)
#endif
OMC_ASSERT(sizeof(OmCVideoInfo) == 48, "48 bytes on every target");
OMC_ASSERT(sizeof(OmCValue) == 2 * sizeof(void*) || sizeof(OmCValue) == 8, "type, size, one payload word");
#if defined(_WIN32) && !defined(_WIN64)
/* 32-bit Windows aligns the description's 64-bit count to 8, so 4 bytes follow child. */
OMC_ASSERT(sizeof(OmCValue) == 8, "8 bytes on 32-bit hosts");
OMC_ASSERT(__builtin_offsetof(OmCFilterInfo, vi) == 8, "vi after 4 bytes of padding");
OMC_ASSERT(sizeof(OmCFilterInfo) == 88, "9 pointers, the padding and the description");
#elif defined(_WIN64) || defined(__x86_64__)
OMC_ASSERT(sizeof(OmCValue) == 16, "16 bytes on 64-bit hosts");
OMC_ASSERT(__builtin_offsetof(OmCFilterInfo, vi) == 8, "vi right after child");
OMC_ASSERT(sizeof(OmCFilterInfo) == 120, "9 pointers and the description");
#endif
#undef OMC_ASSERT

/* A creation function: the arguments as one array value in the parameter string's
 * order. The result is a value of the host's (a clip from set_to_clip) or an 'e'
 * value whose text the host raises. */
typedef OmCValue(OMC_CC* OmCApplyFn)(OmCEnvironment* env, OmCValue args, void* user_data);

/* The plugin's entry points; they return the plugin's description (static). */
typedef const char*(OMC_CC* OmCPluginInitFn)(OmCEnvironment* env);

/* The host functions, by signature. */
typedef int(OMC_CC* OmCAddFunctionFn)(OmCEnvironment*, const char* name, const char* params, OmCApplyFn apply,
                                      void* user_data);
typedef int(OMC_CC* OmCGetCpuFlagsFn)(OmCEnvironment*);
typedef char*(OMC_CC* OmCSaveStringFn)(OmCEnvironment*, const char* s, int length);
typedef const char*(OMC_CC* OmCGetErrorFn)(OmCEnvironment*);
typedef OmCClip*(OMC_CC* OmCTakeClipFn)(OmCValue clip_value, OmCEnvironment*);
typedef void(OMC_CC* OmCReleaseClipFn)(OmCClip*);
typedef void(OMC_CC* OmCSetToClipFn)(OmCValue* out, OmCClip*);
typedef const OmCVideoInfo*(OMC_CC* OmCGetVideoInfoFn)(OmCClip*);
typedef OmCFrame*(OMC_CC* OmCGetFrameFn)(OmCClip*, int n);
typedef const char*(OMC_CC* OmCClipGetErrorFn)(OmCClip*);
typedef OmCClip*(OMC_CC* OmCNewCFilterFn)(OmCEnvironment*, OmCFilterInfo** fi, OmCValue child, int store_child);
typedef OmCFrame*(OMC_CC* OmCNewVideoFrameFn)(OmCEnvironment*, const OmCVideoInfo* vi, int align);
/* The same, the new frame carrying the frame properties of prop_src (hosts with frame
 * properties only). */
typedef OmCFrame*(OMC_CC* OmCNewVideoFramePropsFn)(OmCEnvironment*, const OmCVideoInfo* vi, const OmCFrame* prop_src,
                                                   int align);
typedef int(OMC_CC* OmCMakeWritableFn)(OmCEnvironment*, OmCFrame** frame);
typedef void(OMC_CC* OmCReleaseFrameFn)(OmCFrame*);
typedef int(OMC_CC* OmCGetPitchFn)(const OmCFrame*, int plane);
typedef const unsigned char*(OMC_CC* OmCGetReadPtrFn)(const OmCFrame*, int plane);
typedef unsigned char*(OMC_CC* OmCGetWritePtrFn)(const OmCFrame*, int plane);
typedef int(OMC_CC* OmCGetRowSizeFn)(const OmCFrame*, int plane);
typedef int(OMC_CC* OmCGetHeightFn)(const OmCFrame*, int plane);
/* For clients. */
typedef OmCEnvironment*(OMC_CC* OmCCreateEnvironmentFn)(int version);
typedef void(OMC_CC* OmCDeleteEnvironmentFn)(OmCEnvironment*);
typedef OmCValue(OMC_CC* OmCInvokeFn)(OmCEnvironment*, const char* name, OmCValue args, const char** arg_names);
typedef void(OMC_CC* OmCReleaseValueFn)(OmCValue);

/* Plane codes of the frame accessors: Y, U, V, and planar RGB's R, G, B (a planar RGB
 * frame holds G, B, R where a YUV frame holds Y, U, V). */
enum { OMC_PLANE_Y = 1, OMC_PLANE_U = 2, OMC_PLANE_V = 4, OMC_PLANE_R = 32, OMC_PLANE_G = 64, OMC_PLANE_B = 128 };

/* Cache-hint requests the host sends through set_cache_hints, and the threading
 * answers: several threads may call one instance at once (1), one instance per thread
 * (2), one call at a time (3). */
enum {
    OMC_CACHE_GET_MTMODE = 509,
    OMC_MT_NICE_FILTER = 1,
    OMC_MT_MULTI_INSTANCE = 2,
    OMC_MT_SERIALIZED = 3
};

/* The interface version a client asks for: 6 is the highest that hosts from 3.4 on
 * accept (a higher one gives an unusable environment there), and 2.6 hosts accept it. */
enum { OMC_CLIENT_INTERFACE_VERSION = 6 };

#define OMC_ENTRY_POINT "avisynth_c_plugin_init"
/* Hosts of interface 11 try this one first; a plugin exporting it may receive 'l' and
 * 'd' values. */
#define OMC_ENTRY_POINT_64BIT_VALUES "avisynth_c_plugin_init2"

#ifdef __cplusplus
}
#endif

#endif
