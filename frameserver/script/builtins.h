#pragma once
// The host's own script functions: sources (VideoSource, Y4MSource, BlankClip, TestPattern),
// LoadPlugin, Trim, Caption, StackHorizontal and StackVertical. They sit in the same function
// table as the plugin's filters.

#include <memory>
#include <string>

#include "frameserver/graph/clip_properties.h"
#include "frameserver/env/environment.h"
#include "frameserver/sources/video_file.h"

namespace om::server {

class Y4MReader;
class VideoReaders;

// What the built-ins need from the program running the script.
class BuiltinContext {
public:
    virtual ~BuiltinContext() = default;
    // A path the script gives a function: a relative one is taken from the script's
    // folder, unless it is a value typed on the command line (-a name=in.mp4), which
    // the user meant from the current folder. The text itself tells which: the
    // arguments' strings are stored once and reach the function unchanged.
    virtual std::string resolvePath(const char* path) = 0;
    // One reader per file for the whole run, so graphs on several threads share it.
    virtual std::shared_ptr<Y4MReader> openY4M(const std::string& path, const std::string& name) = 0;
    // The same for files read through the FFmpeg libraries.
    virtual std::shared_ptr<VideoReaders> openVideo(const std::string& path, const std::string& name,
                                                 const VideoFileOptions& options) = 0;
    virtual void loadPlugin(const std::string& path) = 0;
    // Where sources record their clips' properties.
    virtual PropertyTable& properties() = 0;
    // Whether the plugin's filters take every format ombrel's frames hold (through its
    // C interface) or 8-bit 4:2:0 alone (the 2.5 one): what VideoSource converts to.
    virtual bool filtersTakeEveryFormat() const { return false; }
};

void registerBuiltins(Environment& env, BuiltinContext& context);

// A frame rate as a fraction: whole numbers over 1, the NTSC family over 1001,
// anything else over 1000 (reduced). False for a rate that is not positive.
bool frameRateFraction(double fps, unsigned& numerator, unsigned& denominator);

} // namespace om::server
