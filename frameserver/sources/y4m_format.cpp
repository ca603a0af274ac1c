#include "frameserver/sources/y4m_format.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "frameserver/env/limits.h"

namespace om::server {

namespace {

[[noreturn]] void fail(const std::string& name, const std::string& why)
{
    throw std::runtime_error(name + ": " + why);
}

bool parseNumber(std::string_view text, std::int64_t& out)
{
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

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
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    const bool digits = !text.empty() && end == text.data() + text.size();
    if (digits && error == std::errc::result_out_of_range && text[0] != '-')
        fail(name, std::string("the header's ") + what + " \"" + shown(field) + "\" is too large (at most " +
                       std::to_string(maxDimension) + ")");
    if (digits && error == std::errc::result_out_of_range) v = INT64_MIN;
    else if (!digits || error != std::errc())
        fail(name, std::string("the header's ") + what + " \"" + shown(field) + "\" is not a number");
    if (v <= 0) fail(name, std::string("the header's ") + what + " \"" + shown(field) + "\" is not positive");
    return v;
}

} // namespace

Y4MHeader parseY4MHeader(const std::string& line, const std::string& name)
{
    constexpr std::string_view magic = "YUV4MPEG2";
    if (line.compare(0, magic.size(), magic) != 0 || (line.size() > magic.size() && line[magic.size()] != ' '))
        fail(name, "not a YUV4MPEG2 stream (it should start with \"YUV4MPEG2 \"; it starts with \"" + shown(line) +
                       "\")");
    Y4MHeader h;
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
        case 'C': h.colourSpace = std::string(value); break;
        case 'I':
            if (value == "p") h.properties.fieldOrder = FieldOrder::Progressive;
            else if (value == "t") h.properties.fieldOrder = FieldOrder::TopFirst;
            else if (value == "b") h.properties.fieldOrder = FieldOrder::BottomFirst;
            else if (value == "m") h.properties.fieldOrder = FieldOrder::Mixed;
            else fail(name, "the interlacing field \"" + shown(field) + "\" is not Ip, It, Ib or Im");
            break;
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
    if (!h.colourSpace.empty() && h.colourSpace != "420jpeg" && h.colourSpace != "420paldv" &&
        h.colourSpace != "420mpeg2" && h.colourSpace != "420")
        fail(name, "the video is C" + shown(h.colourSpace) + ", not 8-bit 4:2:0, which is all ombrel reads; " +
                       y4mConvertHint);
    const std::string bad = checkFrameSize(width, height);
    if (!bad.empty()) {
        const bool odd = bad.ends_with("needs an even width and height");
        fail(name, bad + (odd ? " (crop it with ffmpeg -vf crop=trunc(iw/2)*2:trunc(ih/2)*2)" : ""));
    }
    h.properties.chromaSiting = h.colourSpace == "420mpeg2"  ? ChromaSiting::Left
                                : h.colourSpace == "420paldv" ? ChromaSiting::TopLeft
                                : h.colourSpace.empty()       ? ChromaSiting::Unspecified
                                                              : ChromaSiting::Center;
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);
    return h;
}

void checkY4MFrameLine(const std::string& line, const std::string& name, int frame)
{
    if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' '))
        fail(name, "frame " + std::to_string(frame) + " does not start with a FRAME line (found \"" + shown(line) +
                       "\")");
}

std::string formatY4MHeader(int width, int height, unsigned fpsNumerator, unsigned fpsDenominator,
                            const ClipProperties& p)
{
    static constexpr const char* interlacing[] = {"Ip", "It", "Ib", "Im"};
    std::string h = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
                    std::to_string(fpsNumerator) + ":" + std::to_string(fpsDenominator) + " " +
                    interlacing[static_cast<int>(p.fieldOrder)];
    if (p.aspectNumerator > 0 && p.aspectDenominator > 0)
        h += " A" + std::to_string(p.aspectNumerator) + ":" + std::to_string(p.aspectDenominator);
    h += p.chromaSiting == ChromaSiting::Left      ? " C420mpeg2"
         : p.chromaSiting == ChromaSiting::TopLeft ? " C420paldv"
                                                   : " C420jpeg";
    if (p.range == SampleRange::Full) h += " XCOLORRANGE=FULL";
    if (p.range == SampleRange::Limited) h += " XCOLORRANGE=LIMITED";
    for (const std::string& x : p.extensions) h += " X" + x;
    return h + "\n";
}

} // namespace om::server
