/*
 * Names pixel types, decides which are held and computes plane sizes. The table held is the single
 * source for that decision: pixelTypeName looks a type up in it, and formatRefusal, isHeldFormat
 * and withBits treat an empty name as not held. A new format therefore has to enter the table
 * before the rest accepts it. formatName goes further and describes types outside the table from
 * their bits, so that a refusal can say what was offered. The size functions work from the clip's
 * dimensions and subsampling shifts.
 */
#include "frameserver/env/pixel_format.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "frameserver/env/limits.h"

namespace om::server {

namespace {

using VI = VideoInfo;

struct Named {
    int pixelType;
    const char* name;
};

constexpr int depths[] = {8, 10, 12, 14, 16};

// Every held pixel type with its script name (the host's, 8-bit ones by their old names).
constexpr std::array<Named, 27> held = [] {
    std::array<Named, 27> t{};
    constexpr const char* names[5][5] = {
        {"YV24", "YUV444P10", "YUV444P12", "YUV444P14", "YUV444P16"},
        {"YV16", "YUV422P10", "YUV422P12", "YUV422P14", "YUV422P16"},
        {"YV12", "YUV420P10", "YUV420P12", "YUV420P14", "YUV420P16"},
        {"Y8", "Y10", "Y12", "Y14", "Y16"},
        {"RGBP", "RGBP10", "RGBP12", "RGBP14", "RGBP16"},
    };
    constexpr int families[5] = {VI::CS_GENERIC_YUV444, VI::CS_GENERIC_YUV422, VI::CS_GENERIC_YUV420,
                                 VI::CS_GENERIC_Y, VI::CS_GENERIC_RGBP};
    // Five families at five depths give 25 entries, and the two 8-bit extras below bring n to 27,
    // the array's declared size. The columns of names must follow the order of depths, and its
    // rows that of families.
    std::size_t n = 0;
    for (int f = 0; f < 5; ++f)
        for (int d = 0; d < 5; ++d) t[n++] = {VI::planarFormat(families[f], depths[d]), names[f][d]};
    t[n++] = {VI::CS_I420, "I420"};
    t[n++] = {VI::CS_YV411, "YV411"};
    return t;
}();

// The host's other names for some of them.
constexpr Named alternatives[] = {
    {VI::CS_YV24, "YUV444"},    {VI::CS_YV16, "YUV422"},    {VI::CS_YV12, "YUV420"},
    {VI::CS_YV411, "YUV411"},   {VI::CS_RGBP, "RGBP8"},     {VI::CS_YV24, "YUV444P8"},
    {VI::CS_YV16, "YUV422P8"},  {VI::CS_YV12, "YUV420P8"},  {VI::CS_YV411, "YUV411P8"},
};

// Bits 0-2 and 8-10 of a planar YUV type say its chroma subsampling.
const char* subsamplingName(int pixelType)
{
    // The width and height fields are compared separately, so a pair outside the listed ones gives
    // null, which callers must handle before using the text.
    const int w = pixelType & VI::CS_Sub_Width_Mask, h = pixelType & VI::CS_Sub_Height_Mask;
    if (w == VI::CS_Sub_Width_1 && h == VI::CS_Sub_Height_1) return "4:4:4";
    if (w == VI::CS_Sub_Width_2 && h == VI::CS_Sub_Height_1) return "4:2:2";
    if (w == VI::CS_Sub_Width_2 && h == VI::CS_Sub_Height_2) return "4:2:0";
    if (w == VI::CS_Sub_Width_4 && h == VI::CS_Sub_Height_1) return "4:1:1";
    if (w == VI::CS_Sub_Width_4 && h == (1 << 8)) return "4:1:0"; // YUV9
    return nullptr;
}

std::string unknownType(int pixelType)
{
    char text[64];
    std::snprintf(text, sizeof text, "an unknown format (pixel type 0x%08X)", static_cast<unsigned>(pixelType));
    return text;
}

} // namespace

std::string pixelTypeName(int pixelType)
{
    for (const Named& n : held)
        if (n.pixelType == pixelType) return n.name;
    return "";
}

// The tables hold upper-case names, so the input is raised first: "yuv420" misses in held and is
// then found in alternatives as CS_YV12.
int pixelTypeFromName(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Named& n : held)
        if (upper == n.name) return n.pixelType;
    for (const Named& n : alternatives)
        if (upper == n.name) return n.pixelType;
    return VI::CS_UNKNOWN;
}

std::string formatName(const VideoInfo& vi)
{
    const int t = vi.pixel_type;
    if (!vi.IsPlanar()) {
        // Clearing the depth bits lets the 8-bit and 16-bit packed RGB types match the same
        // constant; the depth then picks the name, such as RGB24 or RGB48.
        const bool deep = (t & VI::CS_Sample_Bits_Mask) == VI::CS_Sample_Bits_16;
        if ((t & ~VI::CS_Sample_Bits_Mask) == VI::CS_BGR24) return deep ? "packed RGB48" : "packed RGB24";
        if ((t & ~VI::CS_Sample_Bits_Mask) == VI::CS_BGR32) return deep ? "packed RGB64" : "packed RGB32";
        if (t == VI::CS_YUY2) return "packed YUY2";
        return unknownType(t);
    }
    const int bits = vi.BitsPerComponent();
    const std::string depth = bits == 32 ? "32-bit float" : std::to_string(bits) + "-bit";
    const std::string sampleName = bits == 32 ? "S" : bits == 8 ? "" : std::to_string(bits);
    const bool alpha = (t & VI::CS_YUVA) != 0 || ((t & VI::CS_BGR) != 0 && (t & VI::CS_RGBA_TYPE) != 0);
    if (const std::string own = pixelTypeName(t); !own.empty()) {
        // Greyscale and RGB are tested before the subsampling bits are read, since those bits
        // describe YUV types only.
        const char* kind = vi.IsY() ? "greyscale" : vi.IsPlanarRGB() ? "planar RGB" : subsamplingName(t);
        return depth + " " + kind + " (" + own + ")";
    }
    // Not held: named after the host's pattern.
    if (vi.IsY()) return depth + " greyscale (Y" + (bits == 32 ? "32" : std::to_string(bits)) + ")";
    if ((t & VI::CS_BGR) != 0 && (t & (VI::CS_RGB_TYPE | VI::CS_RGBA_TYPE)) != 0)
        return depth + " planar RGB" + (alpha ? " with alpha (RGBAP" : " (RGBP") + sampleName + ")";
    // With alpha the YUVA bit stands in place of the YUV one.
    if ((t & (VI::CS_YUV | VI::CS_YUVA)) != 0 && (t & VI::CS_INTERLEAVED) == 0) {
        const char* sub = subsamplingName(t);
        if (!sub) return unknownType(t);
        // Picks the digits from between the colons: "4:2:0" becomes "420".
        const std::string digits = std::string(sub).substr(0, 1) + sub[2] + sub[4];
        if (std::string(sub) == "4:1:0") return depth + " 4:1:0 (YUV9)";
        // The 8-bit suffix depends on alpha: 4:2:0 reads YUV420P8 without it and YUVA420 with it.
        // At 10 bits the names are YUV420P10 and YUVA420P10.
        return depth + " " + sub + (alpha ? " with alpha (YUVA" : " (YUV") + digits +
               (bits == 8 ? (alpha ? "" : "P8") : "P" + sampleName) + ")";
    }
    return unknownType(t);
}

std::string formatRefusal(const VideoInfo& vi)
{
    if (!pixelTypeName(vi.pixel_type).empty()) return "";
    return formatName(vi) + " is not a format ombrel takes; it takes " + heldFormats;
}

int planeCountOf(const VideoInfo& vi)
{
    return vi.IsY() ? 1 : 3;
}

// Held depths end at 16 bits, so two bytes are enough for each deeper sample.
int sampleBytesOf(const VideoInfo& vi)
{
    return vi.BitsPerComponent() > 8 ? 2 : 1;
}

// Plane 0 always has the full size; the others are shifted down. A 640-wide 4:2:0 clip gives 640
// >> 1 = 320. The shift drops a remainder, which is why sizeRefusal demands an exact multiple.
int planeWidthOf(const VideoInfo& vi, int k)
{
    return k == 0 ? vi.width : vi.width >> vi.SubsamplingLog2W();
}

int planeHeightOf(const VideoInfo& vi, int k)
{
    return k == 0 ? vi.height : vi.height >> vi.SubsamplingLog2H();
}

std::int64_t packedFrameBytes(const VideoInfo& vi)
{
    std::int64_t samples = 0;
    // Widening one factor first makes the product 64-bit. For 640x480 YUV420P10 the sum is 307200
    // + 76800 + 76800 = 460800 samples, hence 921600 bytes.
    for (int k = 0; k < planeCountOf(vi); ++k) samples += std::int64_t{planeWidthOf(vi, k)} * planeHeightOf(vi, k);
    return samples * sampleBytesOf(vi);
}

std::string sizeRefusal(const VideoInfo& vi)
{
    const std::string bad = checkFrameLimits(vi.width, vi.height);
    if (!bad.empty()) return bad;
    // The smallest size steps the format allows: 4:2:0 gives 2 and 2, so 1920x1079 is refused for
    // its height, while 4:2:2 gives 2 and 1 and accepts it.
    const int across = 1 << vi.SubsamplingLog2W(), down = 1 << vi.SubsamplingLog2H();
    const std::string size = std::to_string(vi.width) + "x" + std::to_string(vi.height);
    if (vi.width % across != 0 || vi.height % down != 0) {
        const std::string need = across == 4 ? "a width that is a multiple of 4"
                                 : down == 2 ? "an even width and height"
                                             : "an even width";
        return "the size " + size + " does not suit " + formatName(vi) + ", which needs " + need;
    }
    return "";
}

int withBits(const VideoInfo& vi, int bits)
{
    if (!isHeldFormat(vi)) return VI::CS_UNKNOWN;
    int family = vi.pixel_type & ~VI::CS_Sample_Bits_Mask;
    if (vi.pixel_type == VI::CS_I420) {
        if (bits == 8) return VI::CS_I420;
        family = VI::CS_GENERIC_YUV420; // deeper 4:2:0 has one plane order
    }
    const int type = VI::planarFormat(family, bits);
    // The composed type is looked up again because a family need not exist at each depth: 4:1:1 at
    // 10 bits is not in the table and gives CS_UNKNOWN.
    return pixelTypeName(type).empty() ? VI::CS_UNKNOWN : type;
}

} // namespace om::server
