/*
 * Checks a script's conversion request and wraps the clip in a ConvertBitsClip or
 * ConvertChromaClip, or hands back the same clip when nothing would change. Each script function
 * is a thin callback; the chroma ones share toYuv and the greyscale ones toGrey. Options that
 * cannot be honoured are refused with an error instead of being ignored, except matrix, which has
 * no effect here. A new clip gets a changed copy of its source's properties, recorded through the
 * BuiltinContext that registration passes along as user data.
 */
#include "frameserver/script/conversions.h"

#include <stdexcept>
#include <string>

#include "frameserver/clips/convert_bits.h"
#include "frameserver/clips/convert_chroma.h"
#include "frameserver/env/errors.h"
#include "frameserver/env/frame_properties.h"
#include "frameserver/env/pixel_format.h"

namespace om::server {

namespace {

using VI = VideoInfo;

// The pointer must have been stored as a BuiltinContext*, as registerConversions does: a void* can
// only be cast back to the type it came from.
BuiltinContext& contextOf(void* userData)
{
    return *static_cast<BuiltinContext*>(userData);
}

// Throws ParameterError, which carries the parameter's name, so the evaluator can point at that
// argument in the script. Failures that concern the clip as a whole throw std::runtime_error and
// are reported at the call.
[[noreturn]] void reject(const std::string& function, const std::string& parameter, const std::string& why)
{
    throw ParameterError(parameter, function + ": \"" + parameter + "\" " + why);
}

// A clip of another format with the properties it has (its source's, changed).
AVSValue made(BuiltinContext& c, IClip* clip, const ClipProperties& properties)
{
    // The PClip takes hold of the new clip first, so that it is released if recording the
    // properties throws.
    const PClip result(clip);
    c.properties().set(result, properties);
    return AVSValue(result);
}

// The range frame 0 says its samples have (0 full, 1 limited), or otherwise. A pipe
// without frames has none to say it: the render reports that.
SampleRange frameZeroRange(const PClip& clip, IScriptEnvironment* env, SampleRange otherwise)
{
    PVideoFrame frame;
    try {
        frame = clip->GetFrame(0, env);
    } catch (const EndOfStream&) {
        return otherwise;
    }
    // A missing _ColorRange, or a value other than 0 and 1, gives the fallback.
    const auto range = propertiesOf(*frame).getInt("_ColorRange");
    return range == 0 ? SampleRange::Full : range == 1 ? SampleRange::Limited : otherwise;
}

// The indexes follow the registered signature: 0 clip, 1 bits, 2 truerange, 3 dither, 4
// dither_bits, 5 fulls, 6 fulld. The options are checked before frame 0 is asked for, so a bad
// call fails without reading a frame.
AVSValue convertBits(AVSValue args, void* userData, IScriptEnvironment* env)
{
    BuiltinContext& c = contextOf(userData);
    const PClip clip = args[0].AsClip();
    const VideoInfo& vi = clip->GetVideoInfo();
    const int from = vi.BitsPerComponent();
    // Without bits the depth stays, which still allows a change of range alone:
    // ConvertBits(fulls=false, fulld=true).
    const int bits = args[1].Defined() ? args[1].AsInt() : from;
    if (bits != 8 && bits != 10 && bits != 12 && bits != 14 && bits != 16)
        reject("ConvertBits", "bits",
               "must be 8, 10, 12, 14 or 16, got " + std::to_string(bits) +
                   (bits == 32 ? " (ombrel holds no floating-point clips)" : ""));
    // The depth is a valid one here, but this clip's format may have no counterpart at it.
    if (withBits(vi, bits) == VI::CS_UNKNOWN)
        reject("ConvertBits", "bits", "is " + std::to_string(bits) + ", but " + formatName(vi) + " is held at 8 bits only");
    if (args[2].Defined() && !args[2].AsBool())
        reject("ConvertBits", "truerange", "must be true: ombrel's samples always use their depth's whole range");
    if (args[3].Defined() && args[3].AsInt() != -1)
        reject("ConvertBits", "dither", "must be -1 (none): ombrel's ConvertBits does not dither");
    if (args[4].Defined()) reject("ConvertBits", "dither_bits", "is for dithering, which ombrel's ConvertBits does not do");
    ClipProperties properties = c.properties().get(clip);
    // Without fulls, frame 0's _ColorRange says, as in the frame servers, then the
    // clip's own range; unknown is limited for YUV, full for RGB.
    const SampleRange range = args[5].Defined() ? SampleRange::Unknown : frameZeroRange(clip, env, properties.range);
    // An explicit fulls wins. Otherwise a YUV clip whose frame 0 says 1 (limited) gives false, one
    // that says 0 gives true, and with no range known only planar RGB counts as full.
    const bool fulls = args[5].Defined()              ? args[5].AsBool()
                       : range == SampleRange::Unknown ? vi.IsPlanarRGB()
                                                       : range == SampleRange::Full;
    // The target range follows the source's unless given, so ConvertBits(10) on a limited clip
    // stays limited.
    const bool fulld = args[6].Defined() ? args[6].AsBool() : fulls;
    // Both must match: the same depth with another range still needs its samples rescaled.
    if (bits == from && fulls == fulld) return AVSValue(clip);
    // The record must name the range the new samples have, since a later ConvertBits falls back on
    // it when frame 0 says nothing.
    properties.range = fulld ? SampleRange::Full : SampleRange::Limited;
    return made(c, new ConvertBitsClip(clip, {from, bits, fulls, fulld}), properties);
}

void refuseRgb(const std::string& function, const VideoInfo& vi)
{
    if (vi.IsPlanarRGB())
        throw std::runtime_error(function + ": the clip is " + formatName(vi) +
                                 "; ombrel converts between YUV formats and greyscale only, not from RGB");
}

// Serves both greyscale functions; eightBit only adds a check and never changes the depth. That
// check comes before the shortcut for clips already grey, so ConvertToY8 refuses a 10-bit grey
// clip too. The matrix argument is accepted but not read, as RGB is refused.
AVSValue toGrey(const std::string& function, const AVSValue& args, void* userData, bool eightBit)
{
    const PClip clip = args[0].AsClip();
    const VideoInfo& vi = clip->GetVideoInfo();
    refuseRgb(function, vi);
    if (eightBit && vi.BitsPerComponent() != 8)
        throw std::runtime_error(function + ": the clip is " + formatName(vi) +
                                 "; ConvertToY8 makes 8-bit greyscale: ConvertToY keeps the depth, ConvertBits(8) "
                                 "changes it");
    if (vi.IsY()) return AVSValue(clip);
    BuiltinContext& c = contextOf(userData);
    ClipProperties properties = c.properties().get(clip);
    // Greyscale has no chroma, so a siting taken over from the source would describe samples that
    // are gone.
    properties.chromaSiting = ChromaSiting::Unspecified;
    return made(c, new ConvertChromaClip(clip, VI::planarFormat(VI::CS_GENERIC_Y, vi.BitsPerComponent())), properties);
}

AVSValue convertToY(AVSValue args, void* userData, IScriptEnvironment*)
{
    return toGrey("ConvertToY", args, userData, false);
}

AVSValue convertToY8(AVSValue args, void* userData, IScriptEnvironment*)
{
    return toGrey("ConvertToY8", args, userData, true);
}

// args: clip, interlaced, matrix, ChromaInPlacement, chromaresample. The old names
// (ConvertToYV24 ...) take 8-bit clips only: the name says the depth.
AVSValue toYuv(const std::string& function, int family, const AVSValue& args, void* userData,
               const char* anyDepth = nullptr)
{
    const PClip clip = args[0].AsClip();
    const VideoInfo& vi = clip->GetVideoInfo();
    refuseRgb(function, vi);
    // anyDepth does two jobs: when given, it limits the function to 8-bit clips, and it names the
    // function the message recommends instead.
    if (anyDepth && vi.BitsPerComponent() != 8)
        throw std::runtime_error(function + ": the clip is " + formatName(vi) + "; " + function +
                                 " takes 8-bit clips: " + anyDepth + " keeps the depth");
    // An explicit interlaced=false passes, as it asks for what is done anyway.
    if (args[1].Defined() && args[1].AsBool())
        reject(function, "interlaced", "must be false: ombrel resamples chroma of progressive frames only");
    // matrix (args[2]) is for conversions from and to RGB: none here, so it changes nothing.
    if (args[3].Defined())
        reject(function, "ChromaInPlacement", "cannot be given: ombrel's chroma resampling does not place samples");
    // The comparison is exact, so "Box" is refused like any other name but "box".
    if (args[4].Defined() && std::string(args[4].AsString()) != "box")
        reject(function, "chromaresample",
               std::string("is \"") + args[4].AsString() +
                   "\", which ombrel does not do; its conversions repeat chroma samples going up and average them "
                   "over a box going down: leave it out, or give \"box\"");
    // 4:1:1 has one fixed format, while the other families combine with the clip's depth: a 10-bit
    // clip stays 10-bit. The depth check for 4:1:1 follows at once, before the type is used.
    const int type = family == VI::CS_GENERIC_YUV411 ? VI::CS_YV411 : VI::planarFormat(family, vi.BitsPerComponent());
    if (family == VI::CS_GENERIC_YUV411 && vi.BitsPerComponent() != 8)
        throw std::runtime_error(function + ": the clip is " + formatName(vi) +
                                 "; 4:1:1 is 8-bit only (ConvertBits(8) first)");
    // I420 and YV12 are both 8-bit 4:2:0 and differ only in the order of the chroma planes, so no
    // conversion is made between them.
    const bool same = vi.pixel_type == type || (vi.pixel_type == VI::CS_I420 && type == VI::CS_YV12);
    if (same) return AVSValue(clip);
    // A copy with only the format changed, so that the clip's size is judged against the target
    // format before any clip is built.
    VideoInfo to = vi;
    to.pixel_type = type;
    if (const std::string why = sizeRefusal(to); !why.empty()) throw std::runtime_error(function + ": " + why);
    BuiltinContext& c = contextOf(userData);
    ClipProperties properties = c.properties().get(clip);
    // Averaged 4:2:0 chroma sits between its luma samples; other subsamplings have no siting.
    properties.chromaSiting = family == VI::CS_GENERIC_YUV420 ? ChromaSiting::Center : ChromaSiting::Unspecified;
    return made(c, new ConvertChromaClip(clip, type), properties);
}

AVSValue convertToYuv444(AVSValue args, void* userData, IScriptEnvironment*)
{
    return toYuv("ConvertToYUV444", VI::CS_GENERIC_YUV444, args, userData);
}
AVSValue convertToYuv422(AVSValue args, void* userData, IScriptEnvironment*)
{
    return toYuv("ConvertToYUV422", VI::CS_GENERIC_YUV422, args, userData);
}
AVSValue convertToYuv420(AVSValue args, void* userData, IScriptEnvironment*)
{
    return toYuv("ConvertToYUV420", VI::CS_GENERIC_YUV420, args, userData);
}
AVSValue convertToYv24(AVSValue args, void* userData, IScriptEnvironment*)
{
    return toYuv("ConvertToYV24", VI::CS_GENERIC_YUV444, args, userData, "ConvertToYUV444");
}
AVSValue convertToYv16(AVSValue args, void* userData, IScriptEnvironment*)
{
    return toYuv("ConvertToYV16", VI::CS_GENERIC_YUV422, args, userData, "ConvertToYUV422");
}
AVSValue convertToYv12(AVSValue args, void* userData, IScriptEnvironment*)
{
    return toYuv("ConvertToYV12", VI::CS_GENERIC_YUV420, args, userData, "ConvertToYUV420");
}
// Passes no anyDepth, because toYuv has its own 8-bit check for this family, whose message points
// to ConvertBits(8): 4:1:1 has no function that keeps a higher depth.
AVSValue convertToYv411(AVSValue args, void* userData, IScriptEnvironment*)
{
    return toYuv("ConvertToYV411", VI::CS_GENERIC_YUV411, args, userData);
}

} // namespace

// The environment keeps only the context's address, so the context must outlive every call of
// these functions.
void registerConversions(Environment& env, BuiltinContext& context)
{
    void* c = &context;
    // The order of parameters in a signature fixes the args indexes the callback reads; moving one
    // here means changing the callback as well.
    env.addHostFunction("ConvertBits", "c[bits]i[truerange]b[dither]i[dither_bits]i[fulls]b[fulld]b", &convertBits, c);
    env.addHostFunction("ConvertToY", "c[matrix]s", &convertToY, c);
    env.addHostFunction("ConvertToY8", "c[matrix]s", &convertToY8, c);
    // Shared by all the functions that end in toYuv, so its order must match the indexes used
    // there.
    const char* yuv = "c[interlaced]b[matrix]s[ChromaInPlacement]s[chromaresample]s";
    env.addHostFunction("ConvertToYUV444", yuv, &convertToYuv444, c);
    env.addHostFunction("ConvertToYUV422", yuv, &convertToYuv422, c);
    env.addHostFunction("ConvertToYUV420", yuv, &convertToYuv420, c);
    env.addHostFunction("ConvertToYV411", yuv, &convertToYv411, c);
    env.addHostFunction("ConvertToYV24", yuv, &convertToYv24, c);
    env.addHostFunction("ConvertToYV16", yuv, &convertToYv16, c);
    env.addHostFunction("ConvertToYV12", yuv, &convertToYv12, c);
}

} // namespace om::server
