// Creates any of the fourteen filters as the C binding does (bound arguments, the
// filter, the clip check with the C binding's formats, the plane modes adapted to the
// layout) on clips of any format: every accepted one (YUV 4:2:0, 4:2:2, 4:4:4,
// greyscale and planar RGB at 8 to 16 bits, 8-bit 4:1:1), refused ones (float, packed,
// alpha, 4:1:1 deeper than 8 bits, unknown) and any pixel type at all, with sizes,
// regions, plane modes, "clipscale" and parameters drawn from the input, and renders two
// frames over a memory host whose rows carry padding. What must hold:
// - a refused format is refused with a message naming it and what is accepted; a size
//   that is not a whole number of chroma samples, or a second or third clip of another
//   size or format, is refused with its own message; no accepted format lacks a kernel;
// - padding and source frames stay untouched; a new frame carries the first clip's
//   frame properties;
// - in each plane: a fill holds the fill value at the clip's depth (the 8-bit value
//   scaled, or the clip's own with "clipscale"), a copy the source's samples, and what
//   the filter leaves holds the first clip's samples (in place) or black luma and
//   neutral chroma (new frames, planar RGB black);
// - processed samples stay within 0..M (M = 2^bits - 1) when the input does, for every
//   filter. Input samples above M (which a clip cannot hold but a buffer can) are
//   allowed: then binarize, hysteresis, convolution, lut and lutxy still stay within
//   0..M (they compare, or limit what they write); the others may not, since their
//   arithmetic takes the sample as it is (invert's M - x wraps, a maximum passes it on).
//   Binarize and hysteresis write only 0 and M, invert M - x, logic its bit operation,
//   minimum or maximum ("andn" left out: its rule follows the kernel chosen); expand and
//   inflate never lower a sample, inpand and deflate never raise one.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "filters/filter_list.h"
#include "framework/clip_check.h"
#include "framework/frame_loop.h"
#include "framework/parameters.h"
#include "fuzz/filter_arguments.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/planar_memory.h"

namespace {

using om::fuzz::FramePtr;
using om::fuzz::MemoryFrame;
using om::fuzz::require;

void quiet(const char*) {}

constexpr int planar(int generic, int bits) { return VideoInfo::planarFormat(generic, bits); }

struct Format {
    const char* words; // how messages name it
    int pixelType;
    bool accepted; // by the C binding
    int bits, shiftX, shiftY, planes;
    bool rgb;
};

constexpr Format accepted(const char* words, int generic, int bits, int sx, int sy, int planes = 3, bool rgb = false)
{
    return {words, planar(generic, bits), true, bits, sx, sy, planes, rgb};
}
constexpr Format refused(const char* words, int pixelType) { return {words, pixelType, false, 8, 0, 0, 3, false}; }

constexpr int yuva420 = VideoInfo::CS_PLANAR | VideoInfo::CS_YUVA | VideoInfo::CS_VPlaneFirst;
constexpr int yuva444 = yuva420 | VideoInfo::CS_Sub_Width_1 | VideoInfo::CS_Sub_Height_1;
constexpr int rgbap = VideoInfo::CS_PLANAR | VideoInfo::CS_BGR | VideoInfo::CS_RGBA_TYPE;

// clang-format off
constexpr Format formats[] = {
    {"8-bit 4:2:0", VideoInfo::CS_YV12, true, 8, 1, 1, 3, false},
    {"8-bit 4:2:0", VideoInfo::CS_I420, true, 8, 1, 1, 3, false},
    accepted("8-bit 4:2:2", VideoInfo::CS_GENERIC_YUV422, 8, 1, 0),
    accepted("8-bit 4:4:4", VideoInfo::CS_GENERIC_YUV444, 8, 0, 0),
    accepted("8-bit 4:1:1", VideoInfo::CS_GENERIC_YUV411, 8, 2, 0),
    accepted("8-bit greyscale", VideoInfo::CS_GENERIC_Y, 8, 0, 0, 1),
    accepted("8-bit planar RGB", VideoInfo::CS_GENERIC_RGBP, 8, 0, 0, 3, true),
    accepted("10-bit 4:2:0", VideoInfo::CS_GENERIC_YUV420, 10, 1, 1),
    accepted("10-bit 4:2:2", VideoInfo::CS_GENERIC_YUV422, 10, 1, 0),
    accepted("10-bit 4:4:4", VideoInfo::CS_GENERIC_YUV444, 10, 0, 0),
    accepted("10-bit greyscale", VideoInfo::CS_GENERIC_Y, 10, 0, 0, 1),
    accepted("10-bit planar RGB", VideoInfo::CS_GENERIC_RGBP, 10, 0, 0, 3, true),
    accepted("12-bit 4:2:0", VideoInfo::CS_GENERIC_YUV420, 12, 1, 1),
    accepted("12-bit 4:2:2", VideoInfo::CS_GENERIC_YUV422, 12, 1, 0),
    accepted("12-bit 4:4:4", VideoInfo::CS_GENERIC_YUV444, 12, 0, 0),
    accepted("12-bit greyscale", VideoInfo::CS_GENERIC_Y, 12, 0, 0, 1),
    accepted("12-bit planar RGB", VideoInfo::CS_GENERIC_RGBP, 12, 0, 0, 3, true),
    accepted("14-bit 4:2:0", VideoInfo::CS_GENERIC_YUV420, 14, 1, 1),
    accepted("14-bit 4:2:2", VideoInfo::CS_GENERIC_YUV422, 14, 1, 0),
    accepted("14-bit 4:4:4", VideoInfo::CS_GENERIC_YUV444, 14, 0, 0),
    accepted("14-bit greyscale", VideoInfo::CS_GENERIC_Y, 14, 0, 0, 1),
    accepted("14-bit planar RGB", VideoInfo::CS_GENERIC_RGBP, 14, 0, 0, 3, true),
    accepted("16-bit 4:2:0", VideoInfo::CS_GENERIC_YUV420, 16, 1, 1),
    accepted("16-bit 4:2:2", VideoInfo::CS_GENERIC_YUV422, 16, 1, 0),
    accepted("16-bit 4:4:4", VideoInfo::CS_GENERIC_YUV444, 16, 0, 0),
    accepted("16-bit greyscale", VideoInfo::CS_GENERIC_Y, 16, 0, 0, 1),
    accepted("16-bit planar RGB", VideoInfo::CS_GENERIC_RGBP, 16, 0, 0, 3, true),
    refused("32-bit float 4:2:0", planar(VideoInfo::CS_GENERIC_YUV420, 32)),
    refused("32-bit float 4:4:4", planar(VideoInfo::CS_GENERIC_YUV444, 32)),
    refused("32-bit float greyscale", planar(VideoInfo::CS_GENERIC_Y, 32)),
    refused("32-bit float planar RGB", planar(VideoInfo::CS_GENERIC_RGBP, 32)),
    refused("10-bit 4:1:1", planar(VideoInfo::CS_GENERIC_YUV411, 10)),
    refused("16-bit 4:1:1", planar(VideoInfo::CS_GENERIC_YUV411, 16)),
    refused("8-bit 4:2:0 with alpha", yuva420 | VideoInfo::CS_Sample_Bits_8),
    refused("16-bit 4:4:4 with alpha", yuva444 | VideoInfo::CS_Sample_Bits_16),
    refused("8-bit planar RGB with alpha", rgbap | VideoInfo::CS_Sample_Bits_8),
    refused("packed YUY2", VideoInfo::CS_YUY2),
    refused("packed RGB24", VideoInfo::CS_BGR24),
    refused("packed RGB32", VideoInfo::CS_BGR32),
    refused("packed RGB48", VideoInfo::CS_BGR24 | VideoInfo::CS_Sample_Bits_16),
    refused("packed RGB64", VideoInfo::CS_BGR32 | VideoInfo::CS_Sample_Bits_16),
    refused("no video format", VideoInfo::CS_UNKNOWN),
};
// clang-format on
constexpr std::size_t formatCount = std::size(formats);

// Expressions that name the depth, beside those every filter target gives.
const std::vector<std::string> deepExpressions{"range_max x -", "x range_max / 255 *", "bitdepth", "x y + 2 /",
                                               "x 1.5 *", "range_max 1 +", "x 256 *", "y range_max 2 / > range_max 0 ?"};

std::int32_t intFor(om::fuzz::Input& in, const std::string& name, int width, int height)
{
    static constexpr int extremes[] = {INT_MIN, -1000000, -65536, -65535, -1023, -256, -255, -1, 0, 1, 2, 3,
                                       4, 5, 8, 127, 128, 254, 255, 256, 1023, 1024, 4095, 65535, 65536, INT_MAX};
    switch (in.byte() % 5) {
    case 0: return extremes[in.byte() % std::size(extremes)];
    case 1: return in.int32();
    case 2: return in.range(-70000, 70000); // the clip's own scale at every depth, and past it
    default: break;
    }
    if (name == "offX" || name == "w") return in.range(-3, width + 3);
    if (name == "offY" || name == "h") return in.range(-3, height + 3);
    if (name == "Y" || name == "U" || name == "V") return in.range(-6, 6);
    return in.range(-2, 260);
}

// A plane mode's integer when it fills: the low eight bits of its negation, on the 8-bit
// scale; with "clipscale" the negation itself, in the clip's own scale.
bool fills(std::int32_t v) { return v < 1 || v > 4; }
std::int32_t fillAtDepth(std::int32_t v, std::int32_t maximum, bool clipScale)
{
    const std::int64_t negated = -static_cast<std::int64_t>(v);
    if (clipScale) return static_cast<std::int32_t>(std::clamp<std::int64_t>(negated, 0, maximum));
    const auto byte = static_cast<std::int32_t>(static_cast<std::uint64_t>(negated) & 255u);
    return static_cast<std::int32_t>(std::lround(byte * static_cast<double>(maximum) / 255.0));
}

// Samples of one clip: noise, blocks of 0, the middle and M (seeds and flat areas for
// the thresholds and hysteresis), or a gradient; top is M or, for input past the depth,
// 65535.
std::vector<FramePtr> makeClip(const om::ClipInfo& format, int frames, int pattern, std::int32_t top,
                               std::uint32_t seed)
{
    std::vector<FramePtr> out;
    std::uint32_t state = seed * 2654435761u + 1;
    const std::int32_t maximum = format.maximum();
    for (int n = 0; n < frames; ++n) {
        auto f = std::make_shared<MemoryFrame>(format, 0u);
        for (int p = 0; p < f->planeCount(); ++p)
            for (int y = 0; y < f->planes[p].height; ++y)
                for (int x = 0; x < f->planes[p].width; ++x) {
                    state = state * 1103515245u + 12345u;
                    const std::uint32_t r = state >> 8;
                    std::int32_t v;
                    if (pattern == 1) {
                        const std::int32_t levels[3] = {0, maximum / 2, maximum};
                        v = ((x / 3 + y / 2 + n) % 4 == 0 || r % 16 == 0) ? levels[r % 3] : 0;
                        if (top > maximum && r % 8 == 0) v = maximum + 1 + static_cast<std::int32_t>(r % (top - maximum));
                    } else if (pattern == 2) {
                        v = static_cast<std::int32_t>((static_cast<std::int64_t>(x + 2 * y + 5 * n) * 997) % (top + 1));
                    } else {
                        v = static_cast<std::int32_t>(r % (static_cast<std::uint32_t>(top) + 1));
                    }
                    f->set(p, x, y, v);
                }
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<FramePtr> copies(const std::vector<FramePtr>& frames)
{
    std::vector<FramePtr> out;
    for (const FramePtr& f : frames) out.push_back(std::make_shared<MemoryFrame>(*f));
    return out;
}

template <class F>
constexpr bool limitsEveryOutput()
{
    return std::is_same_v<F, om::Binarize> || std::is_same_v<F, om::Hysteresis> || std::is_same_v<F, om::Convolution> ||
           std::is_same_v<F, om::Lut> || std::is_same_v<F, om::Lutxy>;
}
template <class F>
constexpr bool writesOnlyEnds()
{
    return std::is_same_v<F, om::Binarize> || std::is_same_v<F, om::Hysteresis>;
}

template <class F>
void run(om::fuzz::Input& in, std::size_t size)
{
    const std::string name = F::scriptName;
    // The format: one of the table, or any pixel type at all.
    const std::size_t formatChoice = in.byte() % (formatCount + 1);
    const bool anyType = formatChoice == formatCount;
    Format format = anyType ? refused("", in.int32()) : formats[formatChoice];
    const int stepX = anyType ? 4 : 1 << format.shiftX, stepY = anyType ? 2 : 1 << format.shiftY;
    int width = stepX * in.range(1, 72 / stepX), height = stepY * in.range(1, 16 / stepY);
    // Now and then a size that is no whole number of chroma samples.
    bool offStep = false;
    if (!anyType && in.byte() % 16 == 0 && (stepX > 1 || stepY > 1)) {
        if (stepX > 1) ++width;
        else ++height;
        offStep = true;
    }
    const int pattern = in.byte() % 3;
    const bool pastDepth = in.byte() % 4 == 0;
    const int hostFlags = in.byte() << 2; // HOST_CPU_MMX and up
    constexpr int frames = 3;

    VideoInfo vi;
    vi.width = width;
    vi.height = height;
    vi.num_frames = frames;
    vi.pixel_type = format.pixelType;
    const bool acceptedHere =
        format.accepted && (format.bits == 8 || om::planarFormatsOf<F>() == om::AcceptedFormats::Planar);

    // The other clips: now and then of another size or format.
    constexpr int clipCount = om::positionalClipCount<F>();
    VideoInfo infos[3] = {vi, vi, vi};
    const char* differs = nullptr;
    for (int i = 1; i < clipCount; ++i) {
        const int choice = in.byte() % 32;
        if (choice == 0) infos[i].width += stepX;
        else if (choice == 1) infos[i].pixel_type = formats[(formatChoice + 3) % formatCount].pixelType;
        if (infos[i].width == vi.width && infos[i].pixel_type == vi.pixel_type) continue; // a drawn pixel type may be that one
        if (!differs) differs = i == 1 ? "the second clip is " : "the third clip is ";
    }

    const om::Signature signature = F::signature();
    om::Arguments args(signature.size());
    std::vector<std::string> texts;
    texts.reserve(signature.size());
    std::int32_t modeGiven[3] = {0, 0, 0};
    bool modeSupplied[3] = {false, false, false};
    std::string logicMode = "and";
    for (std::size_t i = 0; i < signature.size(); ++i) {
        const om::Parameter& p = signature[i];
        if (p.nameRef().empty()) {
            args[i] = om::Argument::ofClip(om::clipInfoOf(infos[i]));
            continue;
        }
        if (in.byte() % 2 == 0) continue;
        switch (p.valueRef().type()) {
        case om::ParamType::Bool: args[i] = om::Argument::ofBool(in.byte() % 2 == 1); break;
        case om::ParamType::String: {
            const int choice = in.byte() % 8;
            std::string s;
            if (choice == 0) s = in.line();
            else if (choice == 1) s = deepExpressions[in.byte() % deepExpressions.size()];
            else {
                const std::vector<std::string>& list = om::fuzz::stringsFor(p.nameRef());
                s = list[in.byte() % list.size()];
            }
            texts.push_back(s.substr(0, s.find('\0'))); // host strings end at a zero byte
            args[i] = om::Argument::ofString(texts.back().c_str());
            if (p.nameRef() == "mode") logicMode = texts.back();
            break;
        }
        default: {
            const std::int32_t v = intFor(in, p.nameRef(), width, height);
            args[i] = om::Argument::ofInt(v);
            for (int k = 0; k < 3; ++k)
                if (p.nameRef() == std::string(1, "YUV"[k])) modeGiven[k] = v, modeSupplied[k] = true;
            break;
        }
        }
    }

    // The C binding's steps, in its order.
    const om::Parameters parameters = om::bindArguments(args, signature, [hostFlags] { return hostFlags; });
    F filter(parameters);
    const VideoInfo* given[3] = {};
    for (int i = 0; i < 3; ++i)
        if (i == 0 || F::layout.usesClip(i)) given[i] = &infos[i];
    const std::string problem = om::clipProblem(F::scriptName, om::planarFormatsOf<F>(), given[0], given[1],
                                                F::layout.usesClip(1), given[2], F::layout.usesClip(2));
    const std::string prefix = name + ": the clip is ";
    if (anyType) {
        require(problem.empty() || problem.rfind(prefix, 0) == 0 || (differs && problem.rfind(name + ": " + differs, 0) == 0),
                "the message for a pixel type", problem);
        if (!problem.empty()) return;
        require(!differs, "clips that differ accepted", name);
        // Accepted: then it must be a format the filters know.
        const om::ClipInfo c = om::clipInfoOf(vi);
        const bool known = (c.bits == 8 || c.bits == 10 || c.bits == 12 || c.bits == 14 || c.bits == 16) &&
                           (c.planeCount == 1 || c.planeCount == 3) && c.chromaShiftX >= 0 && c.chromaShiftX <= 2 &&
                           c.chromaShiftY >= 0 && c.chromaShiftY <= 1 && (c.chromaShiftX < 2 || c.bits == 8);
        require(known, "an accepted pixel type the filters know", std::to_string(vi.pixel_type));
        format = {"", vi.pixel_type, true, c.bits, c.chromaShiftX, c.chromaShiftY, c.planeCount, c.planarRgb};
    } else if (!acceptedHere) {
        require(problem.rfind(prefix + format.words + "; ", 0) == 0, "the message for a refused format", problem);
        require(problem.find("accepted") != std::string::npos || problem.find("8-bit clips only") != std::string::npos,
                "the message says what is accepted", problem);
        return;
    } else if (offStep) {
        require(problem.rfind(prefix + std::to_string(width) + "x" + std::to_string(height), 0) == 0 &&
                    problem.find("must be") != std::string::npos,
                "the message for a size", problem);
        return;
    } else if (differs) {
        require(problem.rfind(name + ": " + differs, 0) == 0 &&
                    problem.find("all clips must have the same size and format") != std::string::npos,
                "the message for clips that differ", problem);
        return;
    } else {
        require(problem.empty(), "an accepted clip refused", problem);
    }
    if (!problem.empty()) return;
    if (!filter.errorText().empty()) {
        require(filter.errorText().find("no kernel") == std::string::npos, "a kernel missing at an accepted format",
                filter.errorText());
        return;
    }
    om::adaptModesToLayout(filter);

    // The clips' frames, and copies to tell that nothing wrote into them.
    const om::ClipInfo clip = parameters.firstClip;
    require(clip.bits == format.bits && clip.planeCount == format.planes && clip.chromaShiftX == format.shiftX &&
                clip.chromaShiftY == format.shiftY && clip.planarRgb == format.rgb,
            "the clip as the binding describes it", name);
    const std::int32_t maximum = clip.maximum();
    const std::int32_t top = pastDepth ? 65535 >> (clip.bits > 8 ? 0 : 8) : maximum;
    om::fuzz::MemoryHost host;
    host.format = clip;
    std::vector<FramePtr> before[3];
    for (int i = 0; i < clipCount; ++i) {
        host.clips[i] = makeClip(clip, frames, pattern, top, static_cast<std::uint32_t>(i * 1000 + size));
        before[i] = copies(host.clips[i]);
    }
    const bool inRange = top == maximum;

    for (int n = 0; n < 2; ++n) {
        const FramePtr out = om::renderFrame(filter, host, n);
        require(out != nullptr && out->paddingIntact(), "the padding of the frame written", name);
        for (int i = 0; i < clipCount; ++i)
            for (int k = 0; k < frames; ++k)
                require(host.clips[i][k]->sameBytes(*before[i][k]), "a source frame left as it was", name);
        FramePtr slot[4];
        for (int s = 0; s < 4; ++s) {
            const om::FrameSlot& fs = F::layout.slots[s];
            if (fs.role != om::SlotRole::Empty) slot[s] = host.fetch(fs.clipIndex, n + fs.frameOffset);
        }
        const bool inPlace = F::layout.inPlace();
        if (!inPlace) require(out->propertySource == host.fetch(0, n).get(), "the first clip's frame properties", name);

        for (int p = 0; p < clip.planeCount; ++p) {
            const om::Region r = filter.region(p), whole = filter.planeSize(p);
            require(whole.width == out->planes[p].width && whole.height == out->planes[p].height, "the plane's size", name);
            require(r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && r.x + r.width <= whole.width &&
                        r.y + r.height <= whole.height,
                    "a region inside the plane", name);
            const om::PlaneMode m = filter.mode(p);
            const std::int32_t cleared = p == 0 || clip.planarRgb ? 0 : 1 << (clip.bits - 1);
            std::int32_t fill = -1;
            if (m.code == om::PlaneModeCode::Fill) {
                require(modeSupplied[p] && fills(modeGiven[p]), "a fill the script asked for", name);
                fill = fillAtDepth(modeGiven[p], maximum, parameters.clipScale);
            }
            for (int y = 0; y < whole.height; ++y)
                for (int x = 0; x < whole.width; ++x) {
                    const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                    const std::int32_t v = out->at(p, x, y);
                    const std::string where =
                        name + " " + std::to_string(clip.bits) + "-bit plane " + std::to_string(p) + " at " +
                        std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(v);
                    if (!inside || m.code == om::PlaneModeCode::Leave) {
                        if (inPlace) require(v == slot[0]->at(p, x, y), "a sample the filter must not change", where);
                        else require(v == cleared, "an unwritten sample of a new frame", where);
                    } else if (m.code == om::PlaneModeCode::Fill) {
                        require(v == fill, "a filled sample", where + " for " + std::to_string(fill));
                    } else if (m.code == om::PlaneModeCode::CopyFirst) {
                        require(v == slot[1]->at(p, x, y), "a sample copied from the first source", where);
                    } else if (m.code == om::PlaneModeCode::CopySecond) {
                        require(v == slot[2]->at(p, x, y), "a sample copied from the second source", where);
                    } else if (m.code == om::PlaneModeCode::Process) {
                        if (inRange || limitsEveryOutput<F>()) require(v <= maximum, "a sample within 0..M", where);
                        if constexpr (writesOnlyEnds<F>()) require(v == 0 || v == maximum, "0 or M", where);
                        if constexpr (std::is_same_v<F, om::Expand> || std::is_same_v<F, om::Inflate>)
                            require(v >= slot[1]->at(p, x, y), "a sample that does not fall", where);
                        if constexpr (std::is_same_v<F, om::Inpand> || std::is_same_v<F, om::Deflate>)
                            require(v <= slot[1]->at(p, x, y), "a sample that does not rise", where);
                        if constexpr (std::is_same_v<F, om::Logic>) {
                            const std::int32_t a = slot[0]->at(p, x, y), b = slot[1]->at(p, x, y);
                            const std::int32_t expected = logicMode == "and" ? a & b : logicMode == "or" ? a | b
                                                          : logicMode == "xor" ? a ^ b : logicMode == "min" ? std::min(a, b)
                                                          : logicMode == "max" ? std::max(a, b) : v;
                            require(v == expected, "the logic operation", where + " " + logicMode);
                        }
                        if constexpr (std::is_same_v<F, om::Invert>)
                            if (inRange) require(v == maximum - slot[0]->at(p, x, y), "M - x", where);
                    }
                }
        }
    }
}

using Runner = void (*)(om::fuzz::Input&, std::size_t);
constexpr auto runners = om::AllFilters::table<Runner>([]<class F>() -> Runner { return &run<F>; });

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    om::setDebugSink(&quiet);
    om::fuzz::Input in(data, size);
    runners[in.byte() % runners.size()](in, size);
    return 0;
}
