/* avs_y4m: imports a script into AviSynth+ through its C interface and writes the clip
 * as YUV4MPEG2 to standard output, in the same header form the ombrel program writes,
 * so that the two outputs compare byte for byte.
 *
 * Usage: avs_y4m [--bench] SCRIPT [FIRST [COUNT]]
 *   --bench  request the frames in order without writing them, and print the time and
 *            frames per second (from the first request to the last frame; the script's
 *            import is not counted) to standard error
 * Errors go to standard error with the host's message unchanged; exit status 1.
 * Test code only: it is built against the installed AviSynth+ headers. */
#include <avisynth_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

static int fail(const char* what, const char* message)
{
    fprintf(stderr, "avs_y4m: %s: %s\n", what, message ? message : "(no message)");
    return 1;
}

static int write_plane(const AVS_VideoFrame* f, int plane)
{
    const BYTE* p = avs_get_read_ptr_p(f, plane);
    const int pitch = avs_get_pitch_p(f, plane), bytes = avs_get_row_size_p(f, plane),
              rows = avs_get_height_p(f, plane);
    for (int y = 0; y < rows; ++y)
        if (fwrite(p + (size_t)y * (size_t)pitch, 1, (size_t)bytes, stdout) != (size_t)bytes) return 0;
    return 1;
}

static double seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv)
{
    const int bench = argc > 1 && strcmp(argv[1], "--bench") == 0;
    if (bench) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: avs_y4m [--bench] SCRIPT [FIRST [COUNT]]\n");
        return 2;
    }
#ifdef _WIN32
    // Frames are bytes, and messages must reach the tests without "\r" added.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    AVS_ScriptEnvironment* env = avs_create_script_environment(AVISYNTH_INTERFACE_VERSION);
    if (!env) return fail("environment", "AviSynth+ could not create a script environment");
    const char* envError = avs_get_error(env);
    if (envError) return fail("environment", envError);

    AVS_Value arg = avs_new_value_string(argv[1]);
    AVS_Value result = avs_invoke(env, "Import", avs_new_value_array(&arg, 1), NULL);
    if (avs_is_error(result)) {
        int rc = fail(argv[1], avs_as_error(result));
        avs_release_value(result);
        avs_delete_script_environment(env);
        return rc;
    }
    if (!avs_is_clip(result)) {
        avs_release_value(result);
        avs_delete_script_environment(env);
        return fail(argv[1], "the script does not return a clip");
    }
    AVS_Clip* clip = avs_take_clip(result, env);
    avs_release_value(result);
    const AVS_VideoInfo* vi = avs_get_video_info(clip);
    int rc = 0;
    if (vi->pixel_type != AVS_CS_YV12 && vi->pixel_type != AVS_CS_I420) {
        rc = fail(argv[1], "the clip is not 8-bit 4:2:0 (YV12 or I420)");
    } else {
        int first = argc > 2 ? atoi(argv[2]) : 0;
        int count = argc > 3 ? atoi(argv[3]) : vi->num_frames - first;
        if (first < 0 || count < 0 || first + count > vi->num_frames) {
            rc = fail(argv[1], "frame range outside the clip");
        } else {
            if (!bench)
                printf("YUV4MPEG2 W%d H%d F%u:%u Ip C420jpeg\n", vi->width, vi->height, vi->fps_numerator,
                       vi->fps_denominator);
            const double start = seconds();
            for (int n = first; n < first + count && rc == 0; ++n) {
                AVS_VideoFrame* f = avs_get_frame(clip, n);
                const char* err = avs_clip_get_error(clip);
                if (!f || err) {
                    char what[32];
                    snprintf(what, sizeof what, "frame %d", n);
                    rc = fail(what, err);
                } else if (!bench) {
                    fputs("FRAME\n", stdout);
                    if (!write_plane(f, AVS_PLANAR_Y) || !write_plane(f, AVS_PLANAR_U) ||
                        !write_plane(f, AVS_PLANAR_V))
                        rc = fail("output", "write failed");
                }
                if (f) avs_release_video_frame(f);
            }
            const double elapsed = seconds() - start;
            if (bench && rc == 0)
                fprintf(stderr, "%d frames, %dx%d: %.3f s, %.1f fps\n", count, vi->width, vi->height, elapsed,
                        elapsed > 0 ? count / elapsed : 0.0);
            if (fflush(stdout) != 0 && rc == 0) rc = fail("output", "write failed");
        }
    }
    avs_release_clip(clip);
    avs_delete_script_environment(env);
    return rc;
}
