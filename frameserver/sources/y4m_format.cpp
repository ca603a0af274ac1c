/*
 * Translates between the text header of a YUV4MPEG2 stream and the program's own format, clip and
 * frame descriptions. On the way in, the header line is split into fields, the colour space is
 * looked up once all of them are read, and the size is checked against the limits and the
 * subsampling. On the way out, the same table gives the tag for a pixel type, and the stored
 * properties are written back as fields. Two further functions carry the properties between clip
 * and frames: one turns the header into frame properties, the other lets a frame's properties
 * override the clip's before a header is written.
 */
#include "frameserver/sources/y4m_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <stdexcept>
#include <string_view>

#include "frameserver/env/frame_properties.h"
#include "frameserver/env/limits.h"
#include "frameserver/env/pixel_format.h"

namespace om::server {

namespace {

// Puts the stream's name in front of the reason, which is how the messages promised by
// parseY4MHeader come to start with it.
[[noreturn]] void fail(const std::string& name, const std::string& why)
{
    throw std::runtime_error(name + ": " + why);
}

// True only when the whole text is one number that fits: "25" passes, while "", "25x" and "+25" do
// not, as from_chars takes no plus sign.
bool parseNumber(std::string_view text, std::int64_t& out)
{
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Makes bytes from a stream fit for an error message: at most 40 are kept, followed by "..." when
// more were cut, and those outside printable ASCII become '?'.
std::string shown(std::string_view s)
{
    std::string out;
    for (char c : s.substr(0, 40)) out += (c >= 32 && c < 127) ? c : '?';
    return s.size() > 40 ? out + "..." : out;
}

// A W or H field: a positive number; the size limits are checked with both known.
std::int64_t parseDimension(std::string_view field, const char* what, const std::string& name)
{
    std::int64_t v = 0;
    const std::string_view text = field.substr(1);
    // On overflow from_chars still moves past all the digits and leaves v alone, so `digits` says
    // that the text has the shape of a number, whether or not it fits in 64 bits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    const bool digits = !text.empty() && end == text.data() + text.size();
    if (digits && error == std::errc::result_out_of_range && text[0] != '-')
        fail(name, std::string("the header's ") + what + " \"" + shown(field) + "\" is too large (at most " +
                       std::to_string(maxDimension) + ")");
    // What overflows here is negative, as the positive case has already failed. A value below zero
    // sends it to the "not positive" message instead of "not a number".
    if (digits && error == std::errc::result_out_of_range) v = INT64_MIN;
    else if (!digits || error != std::errc())
        fail(name, std::string("the header's ") + what + " \"" + shown(field) + "\" is not a number");
    if (v <= 0) fail(name, std::string("the header's ") + what + " \"" + shown(field) + "\" is not positive");
    return v;
}

// One row of the table, which is searched by tag when reading and by pixel type when writing.
struct ColourSpace {
    const char* tag;
    int pixelType;
};

using VI = VideoInfo;

// Every C field read, the first of each pixel type being the one written.
const ColourSpace colourSpaces[] = {
    {"420jpeg", VI::CS_YV12},
    {"420mpeg2", VI::CS_YV12},
    {"420paldv", VI::CS_YV12},
    {"420", VI::CS_YV12},
    {"422", VI::CS_YV16},
    {"444", VI::CS_YV24},
    {"411", VI::CS_YV411},
    {"mono", VI::CS_Y8},
    {"420p10", VI::planarFormat(VI::CS_GENERIC_YUV420, 10)},
    {"420p12", VI::planarFormat(VI::CS_GENERIC_YUV420, 12)},
    {"420p14", VI::planarFormat(VI::CS_GENERIC_YUV420, 14)},
    {"420p16", VI::planarFormat(VI::CS_GENERIC_YUV420, 16)},
    {"422p10", VI::planarFormat(VI::CS_GENERIC_YUV422, 10)},
    {"422p12", VI::planarFormat(VI::CS_GENERIC_YUV422, 12)},
    {"422p14", VI::planarFormat(VI::CS_GENERIC_YUV422, 14)},
    {"422p16", VI::planarFormat(VI::CS_GENERIC_YUV422, 16)},
    {"444p10", VI::planarFormat(VI::CS_GENERIC_YUV444, 10)},
    {"444p12", VI::planarFormat(VI::CS_GENERIC_YUV444, 12)},
    {"444p14", VI::planarFormat(VI::CS_GENERIC_YUV444, 14)},
    {"444p16", VI::planarFormat(VI::CS_GENERIC_YUV444, 16)},
    {"mono10", VI::planarFormat(VI::CS_GENERIC_Y, 10)},
    {"mono12", VI::planarFormat(VI::CS_GENERIC_Y, 12)},
    {"mono16", VI::planarFormat(VI::CS_GENERIC_Y, 16)},
};

// The tag written for a pixel type; null for none (planar RGB, 14-bit greyscale,
// which ffmpeg's YUV4MPEG2 does not carry).
const char* tagOf(int pixelType, ChromaSiting siting)
{
    // 8-bit 4:2:0 has several tags that differ only in siting, so the table alone cannot choose.
    // Centred and unspecified siting both give 420jpeg. CS_I420 has no row of its own and is found
    // only here.
    if (pixelType == VI::CS_YV12 || pixelType == VI::CS_I420)
        return siting == ChromaSiting::Left ? "420mpeg2" : siting == ChromaSiting::TopLeft ? "420paldv" : "420jpeg";
    for (const ColourSpace& c : colourSpaces)
        if (c.pixelType == pixelType) return c.tag;
    return nullptr;
}

// The cast to unsigned char matters because toupper is undefined for negative values other than
// EOF, which a plain char can hold.
std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The codes of _ChromaLocation and _FieldBased for the sitings and field orders a
// header can name (-1: none).
int chromaLocationOf(ChromaSiting s)
{
    return s == ChromaSiting::Left ? 0 : s == ChromaSiting::Center ? 1 : s == ChromaSiting::TopLeft ? 2 : -1;
}

// The codes run bottom first 1, top first 2, while the letters in formatY4MHeader run t before b,
// so the two orders must not be swapped. Mixed has no code and gives -1.
int fieldBasedOf(FieldOrder f)
{
    return f == FieldOrder::Progressive ? 0 : f == FieldOrder::BottomFirst ? 1 : f == FieldOrder::TopFirst ? 2 : -1;
}

} // namespace

// This text goes into error messages and is not built from the table, so a row added to
// colourSpaces needs a change here too.
const char* const y4mColourSpaces = "C420jpeg, C420mpeg2, C420paldv and C420 (8-bit 4:2:0), C422, C444, C411, Cmono, "
                                    "C420p10 ... C444p16 (10, 12, 14 or 16 bits) and Cmono10, Cmono12, Cmono16";

// The frame count is left untouched because the header does not carry one; the source clip fills
// it in from its reader.
VideoInfo Y4MHeader::info() const
{
    VideoInfo vi;
    vi.width = width;
    vi.height = height;
    vi.fps_numerator = fpsNumerator;
    vi.fps_denominator = fpsDenominator;
    vi.pixel_type = pixelType;
    return vi;
}

// Needs the size and pixel type already set. For 8-bit 4:2:0 at 640x480 it is 307200 bytes of Y
// and 76800 each of U and V, 460800 in all.
std::int64_t Y4MHeader::frameBytes() const
{
    return packedFrameBytes(info());
}

std::string y4mRefusal(const VideoInfo& vi)
{
    // Siting only chooses among the 4:2:0 tags and never decides whether there is one, so any
    // siting serves for this test.
    if (tagOf(vi.pixel_type, ChromaSiting::Unspecified)) return "";
    return "YUV4MPEG2 (as ffmpeg reads it) has no colour space for " + formatName(vi) + "; it carries " +
           y4mColourSpaces + " (write a .yuv file for raw planes)";
}

Y4MHeader parseY4MHeader(const std::string& line, const std::string& name)
{
    constexpr std::string_view magic = "YUV4MPEG2";
    // The magic must be the whole first word: "YUV4MPEG2X" is refused here, while a bare
    // "YUV4MPEG2" goes on and fails for want of a size.
    if (line.compare(0, magic.size(), magic) != 0 || (line.size() > magic.size() && line[magic.size()] != ' '))
        fail(name, "not a YUV4MPEG2 stream (it should start with \"YUV4MPEG2 \"; it starts with \"" + shown(line) +
                       "\")");
    Y4MHeader h;
    // parseDimension returns only positive numbers, so -1 left after the loop means that the field
    // never came.
    std::int64_t width = -1, height = -1;
    std::size_t i = magic.size();
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        const std::string_view field(line.data() + i, end - i);
        const std::string_view value = field.substr(1);
        switch (field[0]) {
        case 'W': width = parseDimension(field, "width", name); break;
        case 'H': height = parseDimension(field, "height", name); break;
        // Both parts are bounded by UINT32_MAX before they are narrowed to unsigned. F30000:1001
        // passes; F25 fails for lack of a colon, and F0:1 because zero is no rate.
        case 'F': {
            const std::size_t colon = value.find(':');
            std::int64_t num = 0, den = 0;
            if (colon == std::string_view::npos || !parseNumber(value.substr(0, colon), num) ||
                !parseNumber(value.substr(colon + 1), den) || num <= 0 || den <= 0 || num > UINT32_MAX ||
                den > UINT32_MAX)
                fail(name, "the frame rate \"" + shown(field) + "\" is not of the form F<num>:<den> with positive numbers");
            h.fpsNumerator = static_cast<unsigned>(num);
            h.fpsDenominator = static_cast<unsigned>(den);
            break;
        }
        // Only stored here; the table lookup and the siting follow after the loop, when the
        // absence of a C field is known as well.
        case 'C': h.colourSpace = std::string(value); break;
        case 'I':
            if (value == "p") h.properties.fieldOrder = FieldOrder::Progressive;
            else if (value == "t") h.properties.fieldOrder = FieldOrder::TopFirst;
            else if (value == "b") h.properties.fieldOrder = FieldOrder::BottomFirst;
            else if (value == "m") h.properties.fieldOrder = FieldOrder::Mixed;
            else fail(name, "the interlacing field \"" + shown(field) + "\" is not Ip, It, Ib or Im");
            break;
        // Zeros must come in pairs: A0:0 says the aspect is unknown, while A0:1 and A1:0 are
        // refused.
        case 'A': {
            const std::size_t colon = value.find(':');
            std::int64_t num = 0, den = 0;
            if (colon == std::string_view::npos || !parseNumber(value.substr(0, colon), num) ||
                !parseNumber(value.substr(colon + 1), den) || num < 0 || den < 0 || num > UINT32_MAX ||
                den > UINT32_MAX || (num == 0) != (den == 0))
                fail(name, "the pixel aspect \"" + shown(field) + "\" is not of the form A<num>:<den> (A0:0 when unknown)");
            h.properties.aspectNumerator = static_cast<unsigned>(num);
            h.properties.aspectDenominator = static_cast<unsigned>(den);
            break;
        }
        // The range is taken out into its own property, and other fields are kept without their X,
        // which formatY4MHeader puts back. Were the range kept among the extensions too, it would
        // be written twice.
        case 'X':
            if (value == "COLORRANGE=FULL") h.properties.range = SampleRange::Full;
            else if (value == "COLORRANGE=LIMITED") h.properties.range = SampleRange::Limited;
            else if (!value.empty()) h.properties.extensions.emplace_back(value);
            break;
        default: break; // fields this version does not know say nothing about the samples
        }
        i = end;
    }
    if (width < 0 || height < 0) fail(name, "the header gives no size (W and H fields)");
    // Without a C field the pixel type stays at its default, 8-bit 4:2:0.
    if (!h.colourSpace.empty()) {
        const ColourSpace* known = nullptr;
        for (const ColourSpace& c : colourSpaces)
            if (h.colourSpace == c.tag) known = &c;
        if (!known)
            fail(name, "the video is C" + shown(h.colourSpace) + ", which ombrel does not read; it reads " +
                           y4mColourSpaces + "; " + y4mConvertHint);
        h.pixelType = known->pixelType;
    }
    // This copy exists for the checks below, since h gets its size only at the end. Clamping keeps
    // the narrowing honest: cut to 32 bits, a width of 4294967297 would turn into 1.
    // checkFrameLimits is given the full 64-bit values, so it judges the size as written.
    VideoInfo vi = h.info();
    vi.width = static_cast<int>(std::clamp<std::int64_t>(width, 0, INT_MAX));
    vi.height = static_cast<int>(std::clamp<std::int64_t>(height, 0, INT_MAX));
    if (const std::string bad = checkFrameLimits(width, height); !bad.empty()) fail(name, bad);
    if (const std::string bad = sizeRefusal(vi); !bad.empty()) {
        // The suggested crop rounds to the chroma step. C411 has a step of 4, so a width of 642 is
        // cropped to 640 and the height is left as it is; 4:2:0 rounds both to even numbers.
        const std::string across = std::to_string(1 << vi.SubsamplingLog2W());
        const std::string down = vi.SubsamplingLog2H() ? "trunc(ih/2)*2" : "ih";
        fail(name, bad + " (crop it with ffmpeg -vf crop=trunc(iw/" + across + ")*" + across + ":" + down + ")");
    }
    // Siting is a 4:2:0 matter; the other colour spaces say nothing of it.
    const bool yuv420 = h.pixelType == VI::CS_YV12;
    // A missing C field leaves the siting unspecified, but a plain C420 counts as centred, like
    // C420jpeg. The 10-bit and deeper 4:2:0 types are not CS_YV12 and so stay unspecified.
    h.properties.chromaSiting = !yuv420 || h.colourSpace.empty() ? ChromaSiting::Unspecified
                                : h.colourSpace == "420mpeg2"    ? ChromaSiting::Left
                                : h.colourSpace == "420paldv"    ? ChromaSiting::TopLeft
                                                                 : ChromaSiting::Center;
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);
    return h;
}

void checkY4MFrameLine(const std::string& line, const std::string& name, int frame)
{
    // Parameters after a space are accepted and ignored, so "FRAME Ip" passes and "FRAMES" does
    // not.
    if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' '))
        fail(name, "frame " + std::to_string(frame) + " does not start with a FRAME line (found \"" + shown(line) +
                       "\")");
}

std::string formatY4MHeader(const VideoInfo& vi, const ClipProperties& p)
{
    // Indexed by the value of FieldOrder, so the entries must stay in the order of that enum.
    static constexpr const char* interlacing[] = {"Ip", "It", "Ib", "Im"};
    const char* tag = tagOf(vi.pixel_type, p.chromaSiting);
    std::string h = "YUV4MPEG2 W" + std::to_string(vi.width) + " H" + std::to_string(vi.height) + " F" +
                    std::to_string(vi.fps_numerator) + ":" + std::to_string(vi.fps_denominator) + " " +
                    interlacing[static_cast<int>(p.fieldOrder)];
    if (p.aspectNumerator > 0 && p.aspectDenominator > 0)
        h += " A" + std::to_string(p.aspectNumerator) + ":" + std::to_string(p.aspectDenominator);
    h += std::string(" C") + (tag ? tag : "?");
    // ffmpeg repeats the colour space in XYSCSS, right after it; one that names another
    // (the source's, before a conversion in the script) would contradict the C field.
    const std::string own = "YSCSS=" + upper(tag ? tag : "");
    // For C420mpeg2 the match is "YSCSS=420MPEG2". An extension naming another colour space fails
    // here and is skipped by the last loop as well, so it drops out of the header.
    for (const std::string& x : p.extensions)
        if (x == own) h += " X" + x;
    if (p.range == SampleRange::Full) h += " XCOLORRANGE=FULL";
    if (p.range == SampleRange::Limited) h += " XCOLORRANGE=LIMITED";
    for (const std::string& x : p.extensions)
        if (!x.starts_with("YSCSS=")) h += " X" + x;
    return h + "\n";
}

void describeY4MFrame(const Y4MHeader& h, int n, FrameProperties& p)
{
    const ClipProperties& c = h.properties;
    // The property's codes are 0 for full and 1 for limited; an unknown range sets nothing.
    if (c.range != SampleRange::Unknown) p.set("_ColorRange", std::int64_t{c.range == SampleRange::Full ? 0 : 1});
    if (const int location = chromaLocationOf(c.chromaSiting); location >= 0)
        p.set("_ChromaLocation", std::int64_t{location});
    if (const int fields = fieldBasedOf(c.fieldOrder); fields >= 0) p.set("_FieldBased", std::int64_t{fields});
    if (c.aspectNumerator > 0 && c.aspectDenominator > 0) {
        p.set("_SARNum", std::int64_t{c.aspectNumerator});
        p.set("_SARDen", std::int64_t{c.aspectDenominator});
    }
    p.set("_DurationNum", std::int64_t{h.fpsDenominator});
    p.set("_DurationDen", std::int64_t{h.fpsNumerator});
    // Seconds, worked out in floating point from the rate: frame 50 at 25:1 is at 2.0.
    p.set("_AbsoluteTime", static_cast<double>(n) * h.fpsDenominator / h.fpsNumerator);
}

ClipProperties withFrameProperties(ClipProperties clip, const FrameProperties& frame, const VideoInfo& vi)
{
    // A frame without the property, or with a value other than 0 and 1, leaves the clip's range as
    // it was.
    if (const auto range = frame.getInt("_ColorRange"); range == 0 || range == 1)
        clip.range = *range == 0 ? SampleRange::Full : SampleRange::Limited;
    // Sitings the header has no tag for (top, bottom ...) are written as centred, as
    // ffmpeg writes them.
    const bool yuv420 = vi.pixel_type == VI::CS_YV12 || vi.pixel_type == VI::CS_I420;
    if (const auto location = frame.getInt("_ChromaLocation"); location && yuv420)
        clip.chromaSiting = *location == 0   ? ChromaSiting::Left
                            : *location == 2 ? ChromaSiting::TopLeft
                                             : ChromaSiting::Center;
    // A frame cannot say "mixed", so a clip that is mixed stays so unless a frame brings one of
    // the three codes.
    if (const auto fields = frame.getInt("_FieldBased"); fields && *fields >= 0 && *fields <= 2)
        clip.fieldOrder = *fields == 0   ? FieldOrder::Progressive
                          : *fields == 1 ? FieldOrder::BottomFirst
                                         : FieldOrder::TopFirst;
    return clip;
}

} // namespace om::server
