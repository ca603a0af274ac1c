// A first look at the plugin: loads om_ombrel through its entry point, lists what it
// registers, and applies om_invert to a generated frame.

#include <cstdio>
#include <exception>

#include "frameserver/env/environment.h"
#include "frameserver/clips/memory_clip.h"
#include "frameserver/env/plugin_loader.h"

// Loads a plugin into an Environment, prints its description and the functions the environment
// then lists, and runs om_invert on a one-frame YV12 clip held in memory. Loading has to come
// first, since om_invert is called by name through the environment. The first luma row of source
// and result is printed, and a std::exception ends the run with exit code 1.
int main(int argc, char** argv)
{
    using namespace om::server;
    try {
        Environment env;
        const std::string path = argc > 1 ? argv[1] : executableDirectory() + "/om_ombrel.so";
        const LoadedPlugin plugin = loadPlugin(path, &env);
        std::printf("%s\n", plugin.description.c_str());
        for (const FunctionEntry& f : env.functions()) std::printf("  %s(%s)\n", f.name.c_str(), f.params.c_str());

        VideoInfo vi;
        vi.width = 16;
        vi.height = 8;
        vi.num_frames = 1;
        vi.pixel_type = VideoInfo::CS_YV12;
        PVideoFrame frame = env.NewVideoFrame(vi);
        // Fills luma only, with a ramp from 0 to 240 in column 15. Rows advance by the pitch,
        // which may exceed the width.
        for (int y = 0; y < vi.height; ++y)
            for (int x = 0; x < vi.width; ++x) frame->GetWritePtr(PLANAR_Y)[y * frame->GetPitch(PLANAR_Y) + x] = static_cast<BYTE>(x * 16);
        const PClip source(new MemoryClip(vi, {frame}));
        const AVSValue inverted = env.call("om_invert", {AVSValue(source)});
        const PVideoFrame out = inverted.AsClip()->GetFrame(0, &env);
        std::printf("row 0 before: ");
        for (int x = 0; x < vi.width; ++x) std::printf("%4d", frame->GetReadPtr(PLANAR_Y)[x]);
        std::printf("\nrow 0 after:  ");
        for (int x = 0; x < vi.width; ++x) std::printf("%4d", out->GetReadPtr(PLANAR_Y)[x]);
        std::printf("\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ombrel_demo: %s\n", e.what());
        return 1;
    }
}
