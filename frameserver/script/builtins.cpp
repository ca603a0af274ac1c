/*
 * Implements the script functions built into the host: sources, generated clips, trimming,
 * captions, stacking and plugin loading. registerBuiltins enters each under a parameter string,
 * and a parameter's position in that string is the index the function reads from args, so the two
 * must change together. The context given at registration comes back as userData and has to
 * outlive the functions' use. Arguments are checked before a clip is made, and a bad one is thrown
 * as a ParameterError that carries the parameter's name or, when stacking, the clip's position.
 */
#include "frameserver/script/builtins.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <numeric>

#include "frameserver/clips/blank_clip.h"
#include "frameserver/clips/caption.h"
#include "frameserver/graph/clip_edit.h"
#include "frameserver/env/errors.h"
#include "frameserver/env/limits.h"
#include "frameserver/env/pixel_format.h"
#include "frameserver/clips/test_pattern.h"
#include "frameserver/script/conversions.h"
#include "frameserver/sources/video_input.h"
#include "frameserver/sources/video_source.h"
#include "frameserver/sources/y4m_source.h"

namespace om::server {

namespace {

// The cast is unchecked: userData must be the BuiltinContext pointer that registerBuiltins passed.
BuiltinContext& contextOf(void* userData)
{
    return *static_cast<BuiltinContext*>(userData);
}

// The bare parameter name travels beside the message. A first of -1 in Trim gives: Trim: "first"
// must not be negative, got -1.
[[noreturn]] void reject(const char* function, const std::string& parameter, const std::string& why)
{
    throw ParameterError(parameter, std::string(function) + ": \"" + parameter + "\" " + why);
}

// Only an argument the script left out takes the fallback; an explicit 0 is kept.
int intArg(const AVSValue& args, int k, int fallback)
{
    return args[k].Defined() ? args[k].AsInt() : fallback;
}

// Width and height checked separately so that the message names the one at fault.
void checkSize(const char* function, const VideoInfo& vi)
{
    const int width = vi.width, height = vi.height;
    if (width <= 0) reject(function, "width", "must be positive, got " + std::to_string(width));
    if (height <= 0) reject(function, "height", "must be positive, got " + std::to_string(height));
    // How many luma samples share one chroma sample each way: 2 and 2 for YV12, 4 and 1 for YV411.
    // A width of 642 therefore passes for YV12 and is refused for YV411.
    const int across = 1 << vi.SubsamplingLog2W(), down = 1 << vi.SubsamplingLog2H();
    const std::string format = " for " + formatName(vi) + ", got ";
    if (width % across)
        reject(function, "width", (across == 4 ? "must be a multiple of 4" : "must be even") + format + std::to_string(width));
    if (height % down) reject(function, "height", "must be even" + format + std::to_string(height));
    const std::string bad = checkFrameLimits(width, height);
    // The limits are checked on both sizes together, so the parameter to blame is chosen here:
    // height when it exceeds maxDimension, width in every other case.
    if (!bad.empty()) throw ParameterError(height > maxDimension ? "height" : "width", std::string(function) + ": " + bad);
}

void checkLength(const char* function, int length)
{
    if (length < 1) reject(function, "length", "must be at least 1, got " + std::to_string(length));
    if (length > maxLength)
        reject(function, "length", "must be at most " + std::to_string(maxLength) + " frames, got " + std::to_string(length));
}

int sampleArg(const char* function, const AVSValue& args, int k, const char* name, int fallback)
{
    const int v = intArg(args, k, fallback);
    if (v < 0 || v > 255) reject(function, name, "must be a sample value from 0 to 255, got " + std::to_string(v));
    return v;
}

// Sets no frame rate; blankClip fills that in afterwards and may replace the pixel type.
VideoInfo yv12(int width, int height, int length)
{
    VideoInfo vi;
    vi.width = width;
    vi.height = height;
    vi.num_frames = length;
    vi.pixel_type = VideoInfo::CS_YV12;
    return vi;
}

AVSValue y4mSource(AVSValue args, void* userData, IScriptEnvironment*)
{
    const std::string path = args[0].Defined() ? args[0].AsString() : "";
    if (path.empty()) reject("Y4MSource", "path", "is missing; give a file name, or \"-\" for standard input");
    const std::string name = path == "-" ? "standard input" : path;
    try {
        BuiltinContext& c = contextOf(userData);
        // "-" is handed over as it stands, since it names no file to resolve.
        auto reader = c.openY4M(path == "-" ? path : c.resolvePath(args[0].AsString()), name);
        const PClip clip(new Y4MSourceClip(reader));
        // A source has no clip input to inherit properties from, so it records its own before the
        // clip joins the graph.
        c.properties().set(clip, reader->header().properties);
        return AVSValue(clip);
    } catch (const ParameterError&) {
        // Passed on unchanged, so that the handler below cannot wrap it and put the function's
        // name in front twice.
        throw;
    } catch (const std::runtime_error& e) {
        throw ParameterError("path", std::string("Y4MSource: ") + e.what());
    }
}

AVSValue videoSource(AVSValue args, void* userData, IScriptEnvironment*)
{
    const std::string path = args[0].Defined() ? args[0].AsString() : "";
    if (path.empty()) reject("VideoSource", "path", "is missing; give a video file's name");
    if (path == "-")
        reject("VideoSource", "path", "cannot be standard input, which cannot seek; read a pipe with "
                                      "Y4MSource(\"-\") (ffmpeg -i IN -f yuv4mpegpipe - | ombrel ...)");
    VideoFileOptions options;
    // Left out, convert counts as true, while playlist further down counts as false.
    options.convert = !args[1].Defined() || args[1].AsBool();
    options.decoderThreads = intArg(args, 2, 0);
    if (options.decoderThreads < 0 || options.decoderThreads > 64)
        reject("VideoSource", "threads", "must be from 0 (the decoder's choice) to 64, got " +
                                             std::to_string(options.decoderThreads));
    if (args[3].Defined()) {
        options.protocols = args[3].AsString();
        // Called only for the exception it may throw, so that a bad list is reported against
        // "protocols" and not against "path" by the handler further down.
        try {
            protocolWhitelist(options.protocols);
        } catch (const std::invalid_argument& e) {
            reject("VideoSource", "protocols", e.what());
        }
    }
    options.playlist = args[4].Defined() && args[4].AsBool();
    try {
        BuiltinContext& c = contextOf(userData);
        // A URL of a protocol the script allows is not a path in the script's folder.
        options.allFormats = c.filtersTakeEveryFormat();
        const InputRules rules{options.protocols, options.playlist};
        // An allowed URL is opened exactly as written; everything else goes through resolvePath
        // first.
        const bool url = isAllowedUrl(path, rules);
        const std::string resolved = url ? path : c.resolvePath(args[0].AsString());
        // "http://..." or "pipe:0" is refused as a URL, unless a file of that name is there.
        if (const std::string why = urlRefusal(path, rules); !why.empty() && access(resolved.c_str(), F_OK) != 0)
            throw std::runtime_error(path + ": " + why);
        auto file = c.openVideo(resolved, path, options);
        const PClip clip(new VideoSourceClip(file));
        c.properties().set(clip, file->info().properties);
        return AVSValue(clip);
    } catch (const std::runtime_error& e) {
        throw ParameterError("path", std::string("VideoSource: ") + e.what());
    }
}

// The held pixel type a script names, or why not.
int pixelTypeArg(const char* function, const AVSValue& v)
{
    const std::string name = v.AsString();
    const int type = pixelTypeFromName(name);
    if (type != VideoInfo::CS_UNKNOWN) return type;
    // reject never returns, so the function needs no return after it.
    reject(function, "pixel_type",
           "is \"" + name + "\", not a format ombrel takes; give one of YV12, YV16, YV24, YV411, Y8, YUV420P10 ... "
           "YUV444P16 (10, 12, 14, 16 bits), Y10 ... Y16, RGBP, RGBP10 ... RGBP16");
}

AVSValue blankClip(AVSValue args, void*, IScriptEnvironment*)
{
    const int width = intArg(args, 0, 640), height = intArg(args, 1, 480), length = intArg(args, 2, 100);
    VideoInfo vi = yv12(width, height, length);
    // Has to come before checkSize, whose rules depend on the format: a width of 641 fails as YV12
    // but passes as YV24.
    if (args[7].Defined()) vi.pixel_type = pixelTypeArg("BlankClip", args[7]);
    checkSize("BlankClip", vi);
    checkLength("BlankClip", length);
    const double fps = args[3].Defined() ? args[3].AsFloat() : 25.0;
    // Written as a negated range so that NaN is refused too. The call also stores the fraction in
    // vi, and it fails for rates so small that they round to zero.
    if (!(fps > 0 && fps <= 1000) || !frameRateFraction(fps, vi.fps_numerator, vi.fps_denominator))
        reject("BlankClip", "fps", "must be a frame rate above 0 and at most 1000");
    // 8-bit values, shifted to deeper samples as limited-range levels are: 128 stays
    // the neutral chroma and 16 black. Planar RGB takes them as G, B, R.
    const bool rgb = vi.IsPlanarRGB();
    // For 10-bit samples the shift is 2: 16 becomes 64, 128 becomes 512, and 255 becomes 1020
    // rather than the full 1023.
    const int shift = vi.BitsPerComponent() - 8;
    const int y = sampleArg("BlankClip", args, 4, "y", rgb ? 0 : 16), u = sampleArg("BlankClip", args, 5, "u", rgb ? 0 : 128),
              v = sampleArg("BlankClip", args, 6, "v", rgb ? 0 : 128);
    return AVSValue(PClip(new BlankClip(vi, y << shift, u << shift, v << shift)));
}

AVSValue testPattern(AVSValue args, void*, IScriptEnvironment*)
{
    const int width = intArg(args, 0, 640), height = intArg(args, 1, 480), length = intArg(args, 2, 100);
    checkSize("TestPattern", yv12(width, height, length));
    checkLength("TestPattern", length);
    return AVSValue(PClip(new TestPatternClip(width, height, length)));
}

AVSValue loadPlugin(AVSValue args, void* userData, IScriptEnvironment*)
{
    const std::string path = args[0].Defined() ? args[0].AsString() : "";
    if (path.empty()) reject("LoadPlugin", "path", "is missing; give the plugin's file name");
    try {
        BuiltinContext& c = contextOf(userData);
        c.loadPlugin(c.resolvePath(args[0].AsString()));
    } catch (const std::runtime_error& e) {
        throw ParameterError("path", std::string("LoadPlugin: ") + e.what());
    }
    // An undefined value, as the call makes no clip.
    return AVSValue();
}

// Trim(first, last): last 0 (the default) keeps everything from first on, a negative
// last is a count of frames (-3: three frames), any other last is the final frame kept.
AVSValue trim(AVSValue args, void*, IScriptEnvironment*)
{
    const PClip clip = args[0].AsClip();
    const int count = clip->GetVideoInfo().num_frames, first = intArg(args, 1, 0), last = intArg(args, 2, 0);
    const bool known = count != unknownLength;
    const std::string frames = known ? " (the clip's frames are 0 to " + std::to_string(count - 1) + ")" : "";
    if (first < 0) reject("Trim", "first", "must not be negative, got " + std::to_string(first));
    if (known && first >= count) reject("Trim", "first", "is " + std::to_string(first) + ", past the end" + frames);
    // Without a known length there is no final frame to compute, so the open end is passed as -1.
    if (last == 0 && !known) return AVSValue(PClip(new TrimClip(clip, first, -1)));
    // The last frame kept, inclusive. On a clip of 100 frames, Trim(10, 0) gives 99, Trim(10, -3)
    // gives 10 + 3 - 1 = 12 and Trim(10, 20) gives 20. It is held in 64 bits because a large first
    // with a large count can pass INT_MAX.
    const std::int64_t end = last == 0 ? count - 1 : last < 0 ? std::int64_t{first} - last - 1 : last;
    // Only a positive last can end before first: a count of one frame, -1, already gives end ==
    // first.
    if (last > 0 && end < first)
        reject("Trim", "last", "is " + std::to_string(last) + ", before \"first\" (" + std::to_string(first) +
                                   "); 0 means to the end and a negative number a count of frames");
    // A clip of unknown length cannot be checked against its end here. The message widens last
    // before negating it, because the negative of INT_MIN does not fit an int.
    if (known && end >= count)
        reject("Trim", "last",
               (last < 0 ? "asks for " + std::to_string(-std::int64_t{last}) + " frames from " + std::to_string(first)
                         : "is " + std::to_string(last)) +
                   ", past the end" + frames);
    // Applies to clips of unknown length as well. Past this check end fits the int it is cast to
    // below.
    if (end >= unknownLength) reject("Trim", "last", "asks for more frames than a clip can have");
    return AVSValue(PClip(new TrimClip(clip, first, static_cast<int>(end))));
}

AVSValue caption(AVSValue args, void*, IScriptEnvironment*)
{
    const PClip clip = args[0].AsClip();
    const std::string text = args[1].Defined() ? args[1].AsString() : "";
    // The default scale follows the clip's width. A missing text is not an error and is passed on
    // as an empty one.
    const int scale = intArg(args, 2, CaptionClip::defaultScale(clip->GetVideoInfo().width));
    if (scale < 1 || scale > 16) reject("Caption", "scale", "must be from 1 to 16, got " + std::to_string(scale));
    return AVSValue(PClip(new CaptionClip(clip, text, scale)));
}

AVSValue stack(const char* function, bool horizontal, const AVSValue& args)
{
    // "c+" collects one or more clips into a single array argument.
    const AVSValue& list = args[0];
    std::vector<PClip> clips;
    // The summed widths or heights, in 64 bits so that the sum cannot overflow before the limits
    // are checked.
    std::int64_t across = 0;
    for (int i = 0; i < list.ArraySize(); ++i) {
        clips.push_back(list[i].AsClip());
        const VideoInfo& vi = clips.back()->GetVideoInfo();
        const VideoInfo& first = clips.front()->GetVideoInfo();
        if (vi.pixel_type != first.pixel_type)
            throw ParameterError::atPosition(i, std::string(function) + ": clip " + std::to_string(i + 1) + " is " +
                                                    formatName(vi) + " but clip 1 is " + formatName(first) +
                                                    "; the clips must have the same format");
        if (horizontal ? vi.height != first.height : vi.width != first.width)
            throw ParameterError::atPosition(i, std::string(function) + ": clip " + std::to_string(i + 1) + " is " +
                                               std::to_string(vi.width) + "x" + std::to_string(vi.height) +
                                               " but clip 1 is " + std::to_string(first.width) + "x" +
                                               std::to_string(first.height) + "; the clips must have the same " +
                                               (horizontal ? "height" : "width"));
        across += horizontal ? vi.width : vi.height;
        // Checked after each clip, so the position reported is that of the clip that takes the
        // picture over a limit.
        const std::string bad = checkFrameLimits(horizontal ? across : first.width, horizontal ? first.height : across);
        // The first four characters of the message are cut off to fit it into this sentence, so a
        // change to the wording in checkFrameLimits must keep an opening of that length.
        if (!bad.empty())
            throw ParameterError::atPosition(i, std::string(function) + ": the stacked picture " + bad.substr(4));
    }
    return AVSValue(PClip(new StackClip(std::move(clips), horizontal)));
}

AVSValue stackHorizontal(AVSValue args, void*, IScriptEnvironment*)
{
    return stack("StackHorizontal", true, args);
}

AVSValue stackVertical(AVSValue args, void*, IScriptEnvironment*)
{
    return stack("StackVertical", false, args);
}

} // namespace

// Tries a whole rate, then a multiple of 1000/1001, then thousandths, and takes the first that
// fits. The outputs are meaningful only when it returns true.
bool frameRateFraction(double fps, unsigned& numerator, unsigned& denominator)
{
    // The negated test also catches NaN, and the upper bound keeps the casts to unsigned in range.
    if (!(fps > 0) || fps > 1e6) return false;
    const double whole = std::round(fps);
    // The tolerance is relative, one part in 10000. That is tight enough to tell 23.976 from 24,
    // which differ by one in 1000, while every rate above 5000 counts as whole.
    if (std::fabs(fps - whole) < 1e-4 * fps) {
        numerator = static_cast<unsigned>(whole);
        denominator = 1;
        return true;
    }
    // 23.976 * 1.001 is 23.99998, which rounds to 24 and gives 24000/1001.
    const double ntsc = std::round(fps * 1.001);
    if (std::fabs(fps * 1.001 - ntsc) < 1e-4 * fps) {
        numerator = static_cast<unsigned>(ntsc) * 1000;
        denominator = 1001;
        return true;
    }
    // 12.5 becomes 12500 thousandths; the common divisor with 1000 is 500, which leaves 25/2.
    const auto thousandths = static_cast<unsigned>(std::round(fps * 1000));
    const unsigned g = std::gcd(thousandths, 1000u);
    numerator = thousandths / g;
    denominator = 1000 / g;
    // A rate below 0.0005 rounds to 0 thousandths and is refused here.
    return numerator > 0;
}

void registerBuiltins(Environment& env, BuiltinContext& context)
{
    // In the strings below a name in brackets makes the parameter optional, which is why the
    // functions test Defined(); the clips that Trim and Caption take have no name and are
    // required.
    void* c = &context;
    env.addHostFunction("VideoSource", "[path]s[convert]b[threads]i[protocols]s[playlist]b", &videoSource, c);
    env.addHostFunction("Y4MSource", "[path]s", &y4mSource, c);
    env.addHostFunction("BlankClip", "[width]i[height]i[length]i[fps]f[y]i[u]i[v]i[pixel_type]s", &blankClip, c);
    env.addHostFunction("TestPattern", "[width]i[height]i[length]i", &testPattern, c);
    env.addHostFunction("LoadPlugin", "[path]s", &loadPlugin, c);
    // Trim only hands on its input's frames, so it is marked to go without a cache of its own.
    env.addHostFunction("Trim", "c[first]i[last]i", &trim, c, {.forwardsFrames = true});
    env.addHostFunction("Caption", "c[text]s[scale]i", &caption, c);
    env.addHostFunction("StackHorizontal", "c+", &stackHorizontal, c);
    env.addHostFunction("StackVertical", "c+", &stackVertical, c);
    registerConversions(env, context);
}

} // namespace om::server
