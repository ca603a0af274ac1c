#include "frameserver/sources/video_formats.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "host/video_info.h"

namespace om::server {

namespace {

// The depth we hand on for a source's: the next one a host has, or 0 past 16 bits.
int acceptedBits(int depth)
{
    for (int bits : {8, 10, 12, 14, 16})
        if (depth <= bits) return bits;
    return 0;
}

AVPixelFormat named(const std::string& family, int bits)
{
    return av_get_pix_fmt((bits == 8 ? family : family + std::to_string(bits) + "le").c_str());
}

// Full-range twins keep the layout (and say the range, which is read elsewhere).
AVPixelFormat layoutOf(AVPixelFormat f)
{
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

DeliveredFormat make(AVPixelFormat source, AVPixelFormat target, int generic, int bits)
{
    return {target, VideoInfo::planarFormat(generic, bits), layoutOf(source) != target};
}

const DeliveredFormat fallback{AV_PIX_FMT_YUV420P, VideoInfo::CS_YV12, true};

} // namespace

DeliveredFormat deliveredFormat(int avFormat, bool allFormats)
{
    const auto source = static_cast<AVPixelFormat>(avFormat);
    if (layoutOf(source) == AV_PIX_FMT_YUV420P) return {AV_PIX_FMT_YUV420P, VideoInfo::CS_YV12, false};
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(source);
    if (!allFormats || !d) return fallback;
    // CIE XYZ carries no flag of its own, and is no YUV.
    if (std::string(d->name).rfind("xyz", 0) == 0) return fallback;
    if (d->flags & (AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                    AV_PIX_FMT_FLAG_BAYER))
        return fallback;
    const int bits = acceptedBits(d->comp[0].depth);
    if (bits == 0) return fallback;
    const int colours = d->nb_components - ((d->flags & AV_PIX_FMT_FLAG_ALPHA) ? 1 : 0);
    if (d->flags & AV_PIX_FMT_FLAG_RGB) {
        // Packed RGB keeps the conversion to 4:2:0 it always had.
        if (!(d->flags & AV_PIX_FMT_FLAG_PLANAR) || colours != 3) return fallback;
        return make(source, named("gbrp", bits), VideoInfo::CS_GENERIC_RGBP, bits);
    }
    if (colours == 1) return make(source, named("gray", bits), VideoInfo::CS_GENERIC_Y, bits);
    if (colours != 3) return fallback;
    const int w = d->log2_chroma_w, h = d->log2_chroma_h;
    if (w == 0 && h == 0) return make(source, named("yuv444p", bits), VideoInfo::CS_GENERIC_YUV444, bits);
    if (w == 1 && h == 0) return make(source, named("yuv422p", bits), VideoInfo::CS_GENERIC_YUV422, bits);
    if (w == 2 && h == 0 && bits == 8) return make(source, AV_PIX_FMT_YUV411P, VideoInfo::CS_GENERIC_YUV411, 8);
    // 4:2:0 at any depth, and the subsamplings no host has (4:4:0, 4:1:0) at the source's.
    return make(source, named("yuv420p", bits), VideoInfo::CS_GENERIC_YUV420, bits);
}

std::string pixelTypeInWords(int pixelType)
{
    VideoInfo vi;
    vi.pixel_type = pixelType;
    const std::string depth = std::to_string(vi.BitsPerComponent()) + "-bit ";
    if (vi.IsY()) return depth + "greyscale";
    if (vi.IsPlanarRGB()) return depth + "planar RGB";
    if (!vi.IsPlanarYUV()) return "an unknown format";
    const int w = vi.SubsamplingLog2W(), h = vi.SubsamplingLog2H();
    const char* sub = w == 0 ? "4:4:4" : w == 2 ? "4:1:1" : h == 1 ? "4:2:0" : "4:2:2";
    return depth + sub;
}

} // namespace om::server
