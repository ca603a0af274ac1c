/* avs_y4m: imports a script into a frame server through its C interface and writes the
 * clip as YUV4MPEG2 to standard output, in the same header form the ombrel program
 * writes, so that the two outputs compare byte for byte. Planar YUV (4:2:0, 4:2:2,
 * 4:4:4, 4:1:1) and greyscale at 8 to 16 bits (not 14), with the colour tags ffmpeg reads
 * (C420jpeg, C422, C444p16, Cmono10, ...); deeper samples little-endian, as in memory.
 *
 * Usage: avs_y4m [--host LIBRARY] [--bench] SCRIPT [FIRST [COUNT]]
 *   --host   the host library, loaded at run time (default: $OMBREL_AVS_LIBRARY, else
 *            libavisynth.so, or avisynth.dll on Windows)
 *   --bench  request the frames in order without writing them, and print the time and
 *            frames per second (from the first request to the last frame; the script's
 *            import is not counted) to standard error
 * Errors go to standard error with the host's message unchanged; exit status 1.
 * Test code only, on the project's own declaration of the interface. */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* clock_gettime */
#endif
#include "host/c_interface.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <time.h>
#endif

static struct {
    OmCCreateEnvironmentFn create_script_environment;
    OmCDeleteEnvironmentFn delete_script_environment;
    OmCGetErrorFn get_error;
    OmCInvokeFn invoke;
    OmCReleaseValueFn release_value;
    OmCTakeClipFn take_clip;
    OmCReleaseClipFn release_clip;
    OmCGetVideoInfoFn get_video_info;
    OmCGetFrameFn get_frame;
    OmCClipGetErrorFn clip_get_error;
    OmCReleaseFrameFn release_video_frame;
    OmCGetReadPtrFn get_read_ptr_p;
    OmCGetPitchFn get_pitch_p;
    OmCGetRowSizeFn get_row_size_p;
    OmCGetHeightFn get_height_p;
} avs;

/* The pixel type's fields: planar, then the family bits, subsampling and sample size. */
enum {
    CS_PLANAR = (int)(1u << 31),
    CS_INTERLEAVED = 1 << 30,
    CS_YUV = 1 << 29,
    CS_BGR = 1 << 28,
    CS_YUVA = 1 << 27,
    CS_SUB_WIDTH_MASK = 7,
    CS_SUB_HEIGHT_MASK = 7 << 8,
    CS_SAMPLE_BITS_MASK = 7 << 16,
};

/* The clip's Y4M colour tag, or NULL with the reason in *why. */
static const char* y4m_colour_tag(int pixel_type, const char** why)
{
    static char tag[16];
    int bits = 0;
    switch ((pixel_type & CS_SAMPLE_BITS_MASK) >> 16) {
    case 0: bits = 8; break;
    case 5: bits = 10; break;
    case 6: bits = 12; break;
    case 7: bits = 14; break;
    case 1: bits = 16; break;
    }
    *why = "the clip is not planar YUV or greyscale at 8 to 16 bits (packed, planar RGB, alpha or float clips have no "
           "Y4M tag here: convert them in the script, e.g. CombinePlanes for planar RGB)";
    if (!(pixel_type & CS_PLANAR) || (pixel_type & (CS_BGR | CS_YUVA)) || !(pixel_type & CS_YUV) || bits == 0)
        return NULL;
    const char* family;
    if (pixel_type & CS_INTERLEAVED) {
        family = "mono"; /* greyscale: planar with the interleaved bit */
    } else {
        const int w = pixel_type & CS_SUB_WIDTH_MASK, h = (pixel_type & CS_SUB_HEIGHT_MASK) >> 8;
        family = w == 3 && h == 3 ? "444" : w == 0 && h == 3 ? "422" : w == 0 && h == 0 ? "420" : w == 1 && h == 3 ? "411" : NULL;
        if (!family) return NULL;
    }
    if (bits == 8) {
        /* ffmpeg's 8-bit 4:2:0 tag names the chroma siting; the others are bare. */
        snprintf(tag, sizeof tag, "C%s", family[0] == '4' && family[2] == '0' ? "420jpeg" : family);
    } else {
        if (family[1] == '1') {
            *why = "4:1:1 clips are 8-bit only in Y4M";
            return NULL;
        }
        if (family[0] == 'm' && bits == 14) {
            *why = "Y4M has no tag for 14-bit greyscale (ffmpeg's stop at Cmono12 and Cmono16)";
            return NULL;
        }
        snprintf(tag, sizeof tag, "C%s%s%d", family, family[0] == 'm' ? "" : "p", bits);
    }
    return tag;
}

static int fail(const char* what, const char* message)
{
    fprintf(stderr, "avs_y4m: %s: %s\n", what, message ? message : "(no message)");
    return 1;
}

/* Loads the library and every function; returns the name of what is missing, or NULL. */
static const char* load_host(const char* path)
{
    struct {
        const char* name;
        void** slot;
    } functions[] = {
        {"avs_create_script_environment", (void**)&avs.create_script_environment},
        {"avs_delete_script_environment", (void**)&avs.delete_script_environment},
        {"avs_get_error", (void**)&avs.get_error},
        {"avs_invoke", (void**)&avs.invoke},
        {"avs_release_value", (void**)&avs.release_value},
        {"avs_take_clip", (void**)&avs.take_clip},
        {"avs_release_clip", (void**)&avs.release_clip},
        {"avs_get_video_info", (void**)&avs.get_video_info},
        {"avs_get_frame", (void**)&avs.get_frame},
        {"avs_clip_get_error", (void**)&avs.clip_get_error},
        {"avs_release_video_frame", (void**)&avs.release_video_frame},
        {"avs_get_read_ptr_p", (void**)&avs.get_read_ptr_p},
        {"avs_get_pitch_p", (void**)&avs.get_pitch_p},
        {"avs_get_row_size_p", (void**)&avs.get_row_size_p},
        {"avs_get_height_p", (void**)&avs.get_height_p},
    };
#ifdef _WIN32
    HMODULE library = LoadLibraryA(path);
    if (!library) return path;
#define LOOK_UP(name) (void*)GetProcAddress(library, name)
#else
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) return dlerror();
#define LOOK_UP(name) dlsym(library, name)
#endif
    for (size_t i = 0; i < sizeof functions / sizeof functions[0]; ++i) {
        *functions[i].slot = LOOK_UP(functions[i].name);
        if (!*functions[i].slot) return functions[i].name;
    }
#undef LOOK_UP
    return NULL;
}

static int write_plane(const OmCFrame* f, int plane)
{
    const unsigned char* p = avs.get_read_ptr_p(f, plane);
    const int pitch = avs.get_pitch_p(f, plane), bytes = avs.get_row_size_p(f, plane),
              rows = avs.get_height_p(f, plane);
    for (int y = 0; y < rows; ++y)
        if (fwrite(p + (size_t)y * (size_t)pitch, 1, (size_t)bytes, stdout) != (size_t)bytes) return 0;
    return 1;
}

static double seconds(void)
{
#ifdef _WIN32
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart / (double)f.QuadPart;
#else
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
#endif
}

/* The highest interface version the host accepts, from the one hosts since 3.4 and
 * 2.6 take downwards: an environment with an error text is refused. */
static OmCEnvironment* create_environment(const char** why)
{
    *why = "the host could not create a script environment";
    for (int version = OMC_CLIENT_INTERFACE_VERSION; version >= 2; --version) {
        OmCEnvironment* env = avs.create_script_environment(version);
        if (!env) continue;
        const char* e = avs.get_error(env);
        if (!e) return env;
        *why = e;
        avs.delete_script_environment(env);
    }
    return NULL;
}

int main(int argc, char** argv)
{
    const char* library = getenv("OMBREL_AVS_LIBRARY");
#ifdef _WIN32
    if (!library) library = "avisynth.dll";
#else
    if (!library) library = "libavisynth.so";
#endif
    if (argc > 2 && strcmp(argv[1], "--host") == 0) {
        library = argv[2];
        argc -= 2;
        argv += 2;
    }
    const int bench = argc > 1 && strcmp(argv[1], "--bench") == 0;
    if (bench) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: avs_y4m [--host LIBRARY] [--bench] SCRIPT [FIRST [COUNT]]\n");
        return 2;
    }
#ifdef _WIN32
    // Frames are bytes, and messages must reach the tests without "\r" added.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const char* missing = load_host(library);
    if (missing) return fail(library, missing);
    const char* why = NULL;
    OmCEnvironment* env = create_environment(&why);
    if (!env) return fail("environment", why);

    OmCValue arg, args, result;
    memset(&arg, 0, sizeof arg);
    memset(&args, 0, sizeof args);
    arg.type = 's';
    arg.d.string = argv[1];
    args.type = 'a';
    args.array_size = 1;
    args.d.array = &arg;
    result = avs.invoke(env, "Import", args, NULL);
    if (result.type == 'e') {
        int rc = fail(argv[1], result.d.string);
        avs.release_value(result);
        avs.delete_script_environment(env);
        return rc;
    }
    if (result.type != 'c') {
        avs.release_value(result);
        avs.delete_script_environment(env);
        return fail(argv[1], "the script does not return a clip");
    }
    OmCClip* clip = avs.take_clip(result, env);
    avs.release_value(result);
    const OmCVideoInfo* vi = avs.get_video_info(clip);
    int rc = 0;
    const char* tag = y4m_colour_tag(vi->pixel_type, &why);
    const int planes = vi->pixel_type & CS_INTERLEAVED ? 1 : 3;
    if (!tag) {
        rc = fail(argv[1], why);
    } else {
        int first = argc > 2 ? atoi(argv[2]) : 0;
        int count = argc > 3 ? atoi(argv[3]) : vi->num_frames - first;
        if (first < 0 || count < 0 || first + count > vi->num_frames) {
            rc = fail(argv[1], "frame range outside the clip");
        } else {
            if (!bench)
                printf("YUV4MPEG2 W%d H%d F%u:%u Ip %s\n", vi->width, vi->height, vi->fps_numerator,
                       vi->fps_denominator, tag);
            const double start = seconds();
            for (int n = first; n < first + count && rc == 0; ++n) {
                OmCFrame* f = avs.get_frame(clip, n);
                const char* err = avs.clip_get_error(clip);
                if (!f || err) {
                    char what[32];
                    snprintf(what, sizeof what, "frame %d", n);
                    rc = fail(what, err);
                } else if (!bench) {
                    fputs("FRAME\n", stdout);
                    if (!write_plane(f, OMC_PLANE_Y) ||
                        (planes == 3 && (!write_plane(f, OMC_PLANE_U) || !write_plane(f, OMC_PLANE_V))))
                        rc = fail("output", "write failed");
                }
                if (f) avs.release_video_frame(f);
            }
            const double elapsed = seconds() - start;
            if (bench && rc == 0)
                fprintf(stderr, "%d frames, %dx%d: %.3f s, %.1f fps\n", count, vi->width, vi->height, elapsed,
                        elapsed > 0 ? count / elapsed : 0.0);
            if (fflush(stdout) != 0 && rc == 0) rc = fail("output", "write failed");
        }
    }
    avs.release_clip(clip);
    avs.delete_script_environment(env);
    return rc;
}
