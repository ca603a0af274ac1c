/*
 * Decides whether the clips given to a function can be used and words the refusal. clipProblem
 * tests the first clip's format, then its size, then compares the further clips that are needed
 * with it, and returns at the first problem. That order matters: the size test takes its chroma
 * steps from clipInfoOf, which describes the real format only for clips that accepts lets through.
 */
#include "framework/clip_check.h"

#include "framework/format_name.h"

namespace om {

namespace {

constexpr const char* yv12Accepted =
    "it must be 8-bit planar 4:2:0 (YV12 or I420); convert it first, for example with ffmpeg -pix_fmt yuv420p";
constexpr const char* planarAccepted =
    "accepted are planar YUV 4:2:0, 4:2:2 and 4:4:4, greyscale and planar RGB at 8, 10, 12, 14 or 16 bits, and "
    "8-bit 4:1:1 (no float, packed or alpha formats)";
constexpr const char* planar8Accepted =
    "this function takes 8-bit clips only: planar YUV 4:2:0, 4:2:2, 4:4:4 and 4:1:1, greyscale and planar RGB";

const char* acceptedText(AcceptedFormats accepted)
{
    switch (accepted) {
    case AcceptedFormats::Yv12: return yv12Accepted;
    case AcceptedFormats::Planar8: return planar8Accepted;
    default: return planarAccepted;
    }
}

bool integerDepth(int bits)
{
    return bits == 8 || bits == 10 || bits == 12 || bits == 14 || bits == 16;
}

// YV12 and I420 differ only in where the chroma planes lie, which the frame's own
// offsets say; a filter may read one and write the other.
bool sameFormat(const VideoInfo& a, const VideoInfo& b)
{
    // Both clips must agree on being YV12 or not; when both are, pixel_type is ignored, otherwise
    // it must match exactly. Frame count and frame rate are not compared.
    return a.width == b.width && a.height == b.height && a.IsYV12() == b.IsYV12() &&
           (a.IsYV12() || a.pixel_type == b.pixel_type);
}

} // namespace

bool accepts(AcceptedFormats accepted, const VideoInfo& vi)
{
    // This has to come first, since the next line refuses everything else in Yv12 mode. A 10-bit
    // 4:2:2 clip, for example, gets past both lines under Planar8 and fails at the depth test,
    // while Planar takes it.
    if (vi.IsYV12()) return true;
    if (accepted == AcceptedFormats::Yv12) return false;
    const int bits = vi.BitsPerComponent();
    if (!vi.IsPlanar() || !integerDepth(bits)) return false;
    if (accepted == AcceptedFormats::Planar8 && bits != 8) return false;
    if (vi.IsY() || vi.IsPlanarRGB()) return true;
    if (!vi.IsPlanarYUV()) return false;
    const int sx = vi.SubsamplingLog2W(), sy = vi.SubsamplingLog2H();
    // Hosts define 4:1:1 at 8 bits only.
    if (sx == 2 && sy == 0) return bits == 8;
    // An empty name marks a pair of shifts that is not accepted.
    return *subsamplingName(sx, sy) != '\0';
}

ClipInfo clipInfoOf(const VideoInfo& vi)
{
    ClipInfo c{vi.width, vi.height, vi.num_frames, SampleType::U8};
    // Tested against Planar, the widest set, so the description does not depend on which formats
    // the caller accepts. A refused format keeps the defaults of the remaining fields.
    if (!accepts(AcceptedFormats::Planar, vi)) return c;
    c.bits = vi.BitsPerComponent();
    c.sampleType = c.bits > 8 ? SampleType::U16 : SampleType::U8;
    c.chromaShiftX = vi.SubsamplingLog2W();
    c.chromaShiftY = vi.SubsamplingLog2H();
    c.planeCount = vi.IsY() ? 1 : 3;
    c.planarRgb = vi.IsPlanarRGB();
    return c;
}

std::string clipProblem(const char* name, AcceptedFormats accepted, const VideoInfo* first, const VideoInfo* second,
                        bool needsSecond, const VideoInfo* third, bool needsThird)
{
    const std::string function = name;
    if (!first) return function + ": the first argument must be a clip";
    const VideoInfo& vi = *first;
    if (!accepts(accepted, vi))
        return function + ": the clip is " + formatName(vi) + "; " + acceptedText(accepted);
    const ClipInfo c = clipInfoOf(vi);
    // Shifts become sample steps: 4:2:0 has shifts 1 and 1, so both steps are 2; 4:1:1 has 2 and
    // 0, so a width of 642 is refused because 642 % 4 is 2.
    const int wStep = 1 << c.chromaShiftX, hStep = 1 << c.chromaShiftY;
    if (vi.width <= 0 || vi.height <= 0 || vi.width % wStep != 0 || vi.height % hStep != 0) {
        std::string size = std::to_string(vi.width) + "x" + std::to_string(vi.height);
        // 8-bit 4:2:0 keeps the words it always had.
        if (!vi.IsYV12()) size.append(" ").append(formatName(vi));
        if (wStep == 2 && hStep == 2)
            return function + ": the clip is " + size + "; width and height must be even and positive for 4:2:0";
        std::string rule = "width and height must be positive";
        if (wStep > 1)
            rule += " and the width a multiple of " + std::to_string(wStep) + " for " +
                    subsamplingName(c.chromaShiftX, c.chromaShiftY);
        return function + ": the clip is " + size + "; " + rule;
    }
    const VideoInfo* others[2] = {second, third};
    const bool needed[2] = {needsSecond, needsThird};
    static constexpr const char* ordinals[2] = {"second", "third"};
    for (int i = 0; i < 2; ++i) {
        // A clip that is not needed is skipped even when it was given, so its format cannot cause
        // a refusal.
        if (!needed[i]) continue;
        if (!others[i]) return function + ": the " + ordinals[i] + " argument must be a clip";
        const VideoInfo& o = *others[i];
        if (!sameFormat(o, vi))
            return function + ": the " + ordinals[i] + " clip is " + sizeAndFormat(o) + " but the first is " +
                   sizeAndFormat(vi) + "; all clips must have the same size and format";
    }
    return "";
}

} // namespace om
