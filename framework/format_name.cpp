/*
 * Turns a clip's pixel type into the words shown to users, by testing bits from the most specific
 * layout to the most general. Packed formats are settled first, then planar greyscale, RGB and
 * YUV, whose name joins a depth and a subsampling. Whatever matches nothing is reported by its raw
 * hexadecimal type.
 */
#include "framework/format_name.h"

#include <cstdio>

namespace om {

const char* subsamplingName(int log2W, int log2H)
{
    // The arguments are base-2 logarithms: 1 and 0 mean chroma of half width and full height, so
    // 4:2:2.
    if (log2W == 1 && log2H == 1) return "4:2:0";
    if (log2W == 1 && log2H == 0) return "4:2:2";
    if (log2W == 0 && log2H == 0) return "4:4:4";
    if (log2W == 2 && log2H == 0) return "4:1:1";
    return "";
}

namespace {

std::string depthWords(int bits)
{
    // 32 bits is worded as float; other depths just get their number.
    return bits == 32 ? "32-bit float" : std::to_string(bits) + "-bit";
}

std::string unknown(int pixelType)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(pixelType));
    return std::string("an unknown format (pixel type 0x") + hex + ")";
}

} // namespace

std::string formatName(const VideoInfo& vi)
{
    const int type = vi.pixel_type;
    if (!vi.IsPlanar()) {
        // Packed formats: the 16-bit RGB ones carry the sample-size bits of the planar ones.
        const bool deep = vi.BitsPerComponent() == 16;
        // The sample-size bits are masked off before comparing, so one test covers both depths of
        // a layout and `deep` picks the name.
        if ((type & ~VideoInfo::CS_Sample_Bits_Mask) == VideoInfo::CS_YUY2 && !deep) return "packed YUY2";
        if ((type & ~VideoInfo::CS_Sample_Bits_Mask) == VideoInfo::CS_BGR24) return deep ? "packed RGB48" : "packed RGB24";
        if ((type & ~VideoInfo::CS_Sample_Bits_Mask) == VideoInfo::CS_BGR32) return deep ? "packed RGB64" : "packed RGB32";
        return type == VideoInfo::CS_UNKNOWN ? "no video format" : unknown(type);
    }
    const int bits = vi.BitsPerComponent();
    if (vi.IsYV12()) return "8-bit 4:2:0";
    if (vi.IsY()) return depthWords(bits) + " greyscale";
    if (vi.IsPlanarRGB()) return depthWords(bits) + " planar RGB";
    const bool rgbaPlanar = (type & (VideoInfo::CS_BGR | VideoInfo::CS_RGBA_TYPE | VideoInfo::CS_INTERLEAVED)) ==
                            (VideoInfo::CS_BGR | VideoInfo::CS_RGBA_TYPE);
    if (rgbaPlanar) return depthWords(bits) + " planar RGB with alpha";
    // Planar YUV with alpha carries the alpha bit in place of the YUV one.
    const bool yuv = (type & (VideoInfo::CS_YUV | VideoInfo::CS_YUVA)) != 0 &&
                     (type & (VideoInfo::CS_INTERLEAVED | VideoInfo::CS_BGR)) == 0;
    if (yuv) {
        // The subsampling bits mean the same with or without an alpha plane.
        VideoInfo withoutAlpha = vi;
        // Swaps the alpha bit for the YUV one in a copy; `type` stays intact for the suffix and
        // the unknown-format message. A 10-bit 4:2:2 clip with alpha thus becomes "10-bit 4:2:2
        // with alpha".
        withoutAlpha.pixel_type = (type & ~VideoInfo::CS_YUVA) | VideoInfo::CS_YUV;
        const std::string sub =
            subsamplingName(withoutAlpha.SubsamplingLog2W(), withoutAlpha.SubsamplingLog2H());
        if (sub.empty()) return unknown(type);
        return depthWords(bits) + " " + sub + ((type & VideoInfo::CS_YUVA) ? " with alpha" : "");
    }
    return unknown(type);
}

std::string sizeAndFormat(const VideoInfo& vi)
{
    return std::to_string(vi.width) + "x" + std::to_string(vi.height) + " " + formatName(vi);
}

} // namespace om
