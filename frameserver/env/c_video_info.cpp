// The C interface's questions about formats and planes, answered as the frame
// servers answer them: a C plugin asks these rather than reading the pixel type's bits.

#include <exception>

#include "frameserver/env/c_interface.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/env/pixel_format.h"

namespace {

using VI = VideoInfo;

// The C struct is read in place as a VideoInfo, so the two must keep the same layout. Nothing is
// copied, and p must point at a live struct.
const VideoInfo& infoOf(const OmCVideoInfo* p)
{
    return *reinterpret_cast<const VideoInfo*>(p);
}

// A C frame pointer is the address of a VideoFrame itself; no reference is taken here.
const VideoFrame& frameOf(const OmCFrame* f)
{
    return *reinterpret_cast<const VideoFrame*>(f);
}

constexpr int planarA = 1 << 4, planarR = 1 << 5, planarG = 1 << 6, planarB = 1 << 7;

// The bits that tell planar formats apart, plane order aside (YV12 and I420 are one).
constexpr int planarMask = VI::CS_PLANAR | VI::CS_INTERLEAVED | VI::CS_YUV | VI::CS_BGR | VI::CS_YUVA |
                           VI::CS_Sample_Bits_Mask | VI::CS_Sub_Height_Mask | VI::CS_Sub_Width_Mask;
constexpr int planeOrderFree = ~(VI::CS_VPlaneFirst | VI::CS_UPlaneFirst);

// Compares only the bits in planarMask. With anyDepth the sample size bits drop out too, so a
// 16-bit 4:2:0 clip matches CS_GENERIC_YUV420, while without it the same clip does not match
// CS_YV12. Packed formats are turned away first.
bool planarIs(const VideoInfo& vi, int type, bool anyDepth)
{
    const int mask = anyDepth ? planarMask & ~VI::CS_Sample_Bits_Mask : planarMask;
    return vi.IsPlanar() && (vi.pixel_type & mask) == (type & planeOrderFree & mask);
}

// The family with alpha: its YUVA bit stands in place of the YUV one.
constexpr int withAlpha(int family)
{
    return (family & ~VI::CS_YUV) | VI::CS_YUVA;
}

// The RGBA bit is asked only of planar BGR types. Packed RGB with alpha therefore gets false here,
// and numComponents tests for it separately.
bool hasAlpha(const VideoInfo& vi)
{
    return (vi.pixel_type & VI::CS_YUVA) != 0 ||
           (vi.IsPlanar() && (vi.pixel_type & VI::CS_BGR) && (vi.pixel_type & VI::CS_RGBA_TYPE));
}

int componentSize(const VideoInfo& vi)
{
    if (vi.IsPlanar()) {
        // Indexed by the three bits from bit 16 up: index 0 gives 1 byte, 1 gives 2 and 2 gives 4.
        // Where the entry is 0, the byte counts built on it come out as 0 too.
        constexpr int sizes[8] = {1, 2, 4, 0, 0, 2, 2, 2};
        return sizes[(vi.pixel_type >> 16) & 7];
    }
    return (vi.pixel_type & VI::CS_Sample_Bits_Mask) == VI::CS_Sample_Bits_16 ? 2 : 1;
}

int numComponents(const VideoInfo& vi)
{
    if (vi.pixel_type == VI::CS_UNKNOWN) return 0;
    if (vi.IsY()) return 1;
    // Masking out the sample size lets 8-bit and 16-bit packed RGB with alpha both count four;
    // hasAlpha would miss them.
    if (!vi.IsPlanar() && (vi.pixel_type & ~VI::CS_Sample_Bits_Mask) == VI::CS_BGR32) return 4;
    return hasAlpha(vi) ? 4 : 3;
}

// -1 where the plane has no subsampling to tell (greyscale chroma, packed RGB).
int subsampling(const VideoInfo& vi, int plane, bool across)
{
    const int id = plane & ~PLANAR_ALIGNED;
    // These planes count as full size whatever the format, even one that lacks them; the format
    // matters only for U and V.
    if (id == PLANAR_Y || id == planarR || id == planarG || id == planarB || id == planarA) return 0;
    if (numComponents(vi) == 1 || (id != PLANAR_U && id != PLANAR_V)) return -1;
    // The answers are shifts, not divisors: YUY2 chroma is half as wide (1) and of full height
    // (0).
    if (vi.pixel_type == VI::CS_YUY2) return across ? 1 : 0;
    if (!vi.IsPlanar()) return -1;
    // The field holds the shift less one, modulo 4: 0 gives 1 (half), 1 gives 2 (a quarter), and 3
    // wraps to 0 (full size).
    return across ? ((vi.pixel_type & VI::CS_Sub_Width_Mask) + 1) & 3
                  : (((vi.pixel_type & VI::CS_Sub_Height_Mask) >> 8) + 1) & 3;
}

int bitsPerPixel(const VideoInfo& vi)
{
    const int t = vi.pixel_type;
    if (t == VI::CS_BGR24) return 24;
    if (t == VI::CS_BGR32) return 32;
    if (t == VI::CS_YUY2) return 16;
    if (t == VI::CS_YV12 || t == VI::CS_I420) return 12;
    // Of the packed types left here only 16-bit RGB has an answer: four components make 64 bits
    // and three make 48.
    if (!vi.IsPlanar()) return (t & VI::CS_Sample_Bits_Mask) == VI::CS_Sample_Bits_16 ? ((t & VI::CS_BGR32) == VI::CS_BGR32 ? 64 : 48) : 0;
    if (vi.IsY()) return 8 * componentSize(vi);
    // Every full-size plane, and two chroma planes shrunk by the subsampling.
    const bool yuv = (t & (VI::CS_YUV | VI::CS_YUVA)) != 0;
    // The log2 of how many times smaller a chroma plane is than the luma plane: 1 + 1 = 2 for
    // 4:2:0, a quarter.
    const int shrink = yuv ? subsampling(vi, PLANAR_U, true) + subsampling(vi, PLANAR_U, false) : 0;
    const int fullPlanes = yuv ? (hasAlpha(vi) ? 2 : 1) : (hasAlpha(vi) ? 4 : 3);
    // Counts in units of one chroma plane, so that no fraction is lost before the final shift. For
    // 16-bit 4:2:0, ((1 << 2) + 2) * 2 * 8 = 96, and 96 >> 2 = 24 bits. With alpha there are two
    // full planes: 160 >> 2 = 40.
    return yuv ? (((fullPlanes << shrink) + 2) * componentSize(vi) * 8) >> shrink : fullPlanes * componentSize(vi) * 8;
}

} // namespace

#pragma GCC visibility push(default)
extern "C" {

int avs_bits_per_component(const OmCVideoInfo* p) { return infoOf(p).BitsPerComponent(); }
int avs_component_size(const OmCVideoInfo* p) { return componentSize(infoOf(p)); }
int avs_num_components(const OmCVideoInfo* p) { return numComponents(infoOf(p)); }
int avs_bits_per_pixel(const OmCVideoInfo* p) { return bitsPerPixel(infoOf(p)); }
int avs_bytes_from_pixels(const OmCVideoInfo* p, int pixels)
{
    const VideoInfo& vi = infoOf(p);
    // With several planes this measures one full-size plane; otherwise it counts whole pixels. 720
    // pixels take 720 bytes in YV12, 1440 in YUY2 and 2160 in BGR24.
    return vi.IsPlanar() && numComponents(vi) > 1 ? pixels * componentSize(vi) : pixels * (bitsPerPixel(vi) >> 3);
}
int avs_row_size(const OmCVideoInfo* p, int plane)
{
    const VideoInfo& vi = infoOf(p);
    const int row = avs_bytes_from_pixels(p, vi.width);
    const int id = plane & ~PLANAR_ALIGNED;
    int bytes = row;
    if (id == PLANAR_U || id == PLANAR_V) {
        // Greyscale, packed and RGB formats have no chroma plane, so their U and V rows are 0. The
        // test comes before subsampling, whose -1 would be no valid shift count.
        const bool chroma = vi.IsPlanar() && numComponents(vi) > 1 && !vi.IsPlanarRGB() && !(vi.pixel_type & VI::CS_BGR);
        bytes = chroma ? row >> subsampling(vi, plane, true) : 0;
    } else if (id == planarA) {
        bytes = hasAlpha(vi) ? row : 0;
    } else if (id == planarR || id == planarG || id == planarB) {
        bytes = vi.IsPlanar() && (vi.pixel_type & VI::CS_BGR) ? row : 0;
    }
    // Rounds up to a multiple of FRAME_ALIGN, which must be a power of two for this mask. With 64,
    // a row of 360 becomes 423 & ~63 = 384.
    return (plane & PLANAR_ALIGNED) ? (bytes + FRAME_ALIGN - 1) & ~(FRAME_ALIGN - 1) : bytes;
}
int avs_get_plane_width_subsampling(const OmCVideoInfo* p, int plane) { return subsampling(infoOf(p), plane, true); }
int avs_get_plane_height_subsampling(const OmCVideoInfo* p, int plane) { return subsampling(infoOf(p), plane, false); }

int avs_is_color_space(const OmCVideoInfo* p, int space)
{
    const VideoInfo& vi = infoOf(p);
    if (vi.IsPlanar()) return planarIs(vi, space, false);
    // The depth is compared apart because 16-bit packed types contain the BGR24 or BGR32 bits as
    // well, and would otherwise pass for the 8-bit ones.
    return (vi.pixel_type & space) == space && (vi.pixel_type & VI::CS_Sample_Bits_Mask) == (space & VI::CS_Sample_Bits_Mask);
}
int avs_is_yv24(const OmCVideoInfo* p) { return planarIs(infoOf(p), VI::CS_YV24, false); }
int avs_is_yv16(const OmCVideoInfo* p) { return planarIs(infoOf(p), VI::CS_YV16, false); }
int avs_is_yv12(const OmCVideoInfo* p) { return planarIs(infoOf(p), VI::CS_YV12, false); }
int avs_is_yv411(const OmCVideoInfo* p) { return planarIs(infoOf(p), VI::CS_YV411, false); }
int avs_is_y8(const OmCVideoInfo* p) { return planarIs(infoOf(p), VI::CS_Y8, false); }
// Two tests, because planarIs compares the YUV and YUVA bits and a family with alpha carries only
// the latter. avs_is_422 and avs_is_420 work the same way.
int avs_is_444(const OmCVideoInfo* p)
{
    return planarIs(infoOf(p), VI::CS_GENERIC_YUV444, true) ||
           planarIs(infoOf(p), withAlpha(VI::CS_GENERIC_YUV444), true);
}
int avs_is_422(const OmCVideoInfo* p)
{
    return planarIs(infoOf(p), VI::CS_GENERIC_YUV422, true) ||
           planarIs(infoOf(p), withAlpha(VI::CS_GENERIC_YUV422), true);
}
int avs_is_420(const OmCVideoInfo* p)
{
    return planarIs(infoOf(p), VI::CS_GENERIC_YUV420, true) ||
           planarIs(infoOf(p), withAlpha(VI::CS_GENERIC_YUV420), true);
}
int avs_is_y(const OmCVideoInfo* p) { return planarIs(infoOf(p), VI::CS_GENERIC_Y, true); }
int avs_is_yuva(const OmCVideoInfo* p) { return (infoOf(p).pixel_type & VI::CS_YUVA) != 0; }
int avs_is_planar_rgb(const OmCVideoInfo* p)
{
    const int t = infoOf(p).pixel_type;
    return (t & VI::CS_PLANAR) && (t & VI::CS_BGR) && (t & VI::CS_RGB_TYPE);
}
int avs_is_planar_rgba(const OmCVideoInfo* p)
{
    const int t = infoOf(p).pixel_type;
    return (t & VI::CS_PLANAR) && (t & VI::CS_BGR) && (t & VI::CS_RGBA_TYPE);
}
int avs_is_rgb48(const OmCVideoInfo* p)
{
    const int t = infoOf(p).pixel_type;
    return (t & VI::CS_BGR24) == VI::CS_BGR24 && (t & VI::CS_Sample_Bits_Mask) == VI::CS_Sample_Bits_16;
}
int avs_is_rgb64(const OmCVideoInfo* p)
{
    const int t = infoOf(p).pixel_type;
    return (t & VI::CS_BGR32) == VI::CS_BGR32 && (t & VI::CS_Sample_Bits_Mask) == VI::CS_Sample_Bits_16;
}

int avs_is_writable(const OmCFrame* f) { return frameOf(f).IsWritable() ? 1 : 0; }

int avs_get_pitch_p(const OmCFrame* f, int plane) { return om::server::planeGeometry(frameOf(f), plane).pitch; }
int avs_get_row_size_p(const OmCFrame* f, int plane) { return om::server::planeGeometry(frameOf(f), plane).rowBytes; }
int avs_get_height_p(const OmCFrame* f, int plane) { return om::server::planeGeometry(frameOf(f), plane).height; }

const unsigned char* avs_get_read_ptr_p(const OmCFrame* f, int plane)
{
    return frameOf(f).GetFrameBuffer()->GetReadPtr() + om::server::planeGeometry(frameOf(f), plane).offset;
}

// The first plane is null unless the frame is writable; the others are given without
// the test, as the frame servers do (a plugin asks for the first plane first).
unsigned char* avs_get_write_ptr_p(const OmCFrame* f, int plane)
{
    const VideoFrame& frame = frameOf(f);
    const int offset = om::server::planeGeometry(frame, plane).offset;
    const int id = plane & ~PLANAR_ALIGNED;
    // Plane 0 and G count as the first plane as well as Y, with or without PLANAR_ALIGNED.
    if (id != 0 && id != PLANAR_Y && id != planarG) return frame.GetFrameBuffer()->GetWritePtr() + offset;
    return frame.IsWritable() ? frame.GetFrameBuffer()->GetWritePtr() + offset : nullptr;
}

} // extern "C"
#pragma GCC visibility pop

// One function's address is enough: a reference to this symbol pulls in the whole object file, and
// the other queries with it.
const void* const om::server::formatQueries = reinterpret_cast<const void*>(&avs_bits_per_component);
