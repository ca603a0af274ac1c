#pragma once
// The description of a clip: 48 bytes, the same offsets on every target.

#include "host/abi.h"

struct VideoInfo {
    int width = 0; // 0: no video
    int height = 0;
    unsigned fps_numerator = 25;
    unsigned fps_denominator = 1;
    int num_frames = 0;
    int pixel_type = 0;
    int audio_samples_per_second = 0; // 0: no audio
    int sample_type = 0;
    long long num_audio_samples = 0;
    int nchannels = 0;
    int image_type = 0; // field-based and parity bits

    enum : int {
        CS_BGR = 1 << 28,
        CS_YUV = 1 << 29,
        CS_INTERLEAVED = 1 << 30,
        CS_PLANAR = static_cast<int>(1u << 31),

        CS_UNKNOWN = 0,
        CS_BGR24 = 1 | CS_BGR | CS_INTERLEAVED,
        CS_BGR32 = 2 | CS_BGR | CS_INTERLEAVED,
        CS_YUY2 = 4 | CS_YUV | CS_INTERLEAVED,
        CS_YV12 = 8 | CS_YUV | CS_PLANAR,  // 0xA0000008: planes Y, V, U in memory
        CS_I420 = 16 | CS_YUV | CS_PLANAR, // 0xA0000010: planes Y, U, V in memory
        CS_IYUV = CS_I420,

        // The planar formats of later hosts: the low bits say the subsampling, bits
        // 16-18 the sample size, bit 27 an alpha plane (which no filter here takes).
        CS_YUVA = 1 << 27,
        CS_Sub_Width_Mask = 7,
        CS_Sub_Width_1 = 3, // 4:4:4
        CS_Sub_Width_2 = 0, // 4:2:0, 4:2:2
        CS_Sub_Width_4 = 1, // 4:1:1
        CS_VPlaneFirst = 1 << 3,
        CS_UPlaneFirst = 1 << 4,
        CS_Sub_Height_Mask = 7 << 8,
        CS_Sub_Height_1 = 3 << 8, // 4:4:4, 4:2:2, 4:1:1
        CS_Sub_Height_2 = 0 << 8, // 4:2:0
        CS_Sample_Bits_Mask = 7 << 16,
        CS_Sample_Bits_8 = 0 << 16,
        CS_Sample_Bits_10 = 5 << 16,
        CS_Sample_Bits_12 = 6 << 16,
        CS_Sample_Bits_14 = 7 << 16,
        CS_Sample_Bits_16 = 1 << 16,
        CS_Sample_Bits_32 = 2 << 16,
        CS_RGB_TYPE = 1 << 0,
        CS_RGBA_TYPE = 1 << 1,

        CS_GENERIC_YUV444 = CS_PLANAR | CS_YUV | CS_VPlaneFirst | CS_Sub_Width_1 | CS_Sub_Height_1,
        CS_GENERIC_YUV422 = CS_PLANAR | CS_YUV | CS_VPlaneFirst | CS_Sub_Width_2 | CS_Sub_Height_1,
        CS_GENERIC_YUV420 = CS_PLANAR | CS_YUV | CS_VPlaneFirst | CS_Sub_Width_2 | CS_Sub_Height_2,
        CS_GENERIC_YUV411 = CS_PLANAR | CS_YUV | CS_VPlaneFirst | CS_Sub_Width_4 | CS_Sub_Height_1,
        CS_GENERIC_Y = CS_PLANAR | CS_INTERLEAVED | CS_YUV, // greyscale carries the interleaved bit too
        CS_GENERIC_RGBP = CS_PLANAR | CS_BGR | CS_RGB_TYPE, // planes G, B, R

        CS_YV24 = CS_GENERIC_YUV444 | CS_Sample_Bits_8,
        CS_YV16 = CS_GENERIC_YUV422 | CS_Sample_Bits_8,
        CS_YV411 = CS_GENERIC_YUV411 | CS_Sample_Bits_8,
        CS_Y8 = CS_GENERIC_Y | CS_Sample_Bits_8,
        CS_RGBP = CS_GENERIC_RGBP | CS_Sample_Bits_8,
    };

    // A planar format of a later host: one of the generic families above (4:2:0 in
    // either plane order) at a sample size.
    static constexpr int planarFormat(int generic, int bits)
    {
        const int code = bits == 8 ? CS_Sample_Bits_8 : bits == 10 ? CS_Sample_Bits_10 : bits == 12 ? CS_Sample_Bits_12
                         : bits == 14 ? CS_Sample_Bits_14 : bits == 16 ? CS_Sample_Bits_16 : bits == 32 ? CS_Sample_Bits_32 : -1;
        return code < 0 ? CS_UNKNOWN : generic | code;
    }
    // The sample size in bits (8 for every format of the 2.5 interface); 32 is float.
    int BitsPerComponent() const
    {
        if (!IsPlanar()) return (pixel_type & CS_Sample_Bits_Mask) == CS_Sample_Bits_16 ? 16 : 8;
        switch (pixel_type & CS_Sample_Bits_Mask) {
        case CS_Sample_Bits_10: return 10;
        case CS_Sample_Bits_12: return 12;
        case CS_Sample_Bits_14: return 14;
        case CS_Sample_Bits_16: return 16;
        case CS_Sample_Bits_32: return 32;
        default: return 8;
        }
    }
    bool IsY() const { return IsPlanar() && (pixel_type & (CS_GENERIC_Y | CS_BGR | CS_YUVA)) == CS_GENERIC_Y; }
    bool IsPlanarRGB() const
    {
        return IsPlanar() && (pixel_type & (CS_BGR | CS_RGB_TYPE | CS_RGBA_TYPE | CS_INTERLEAVED)) == (CS_BGR | CS_RGB_TYPE);
    }
    // Planar YUV without alpha (greyscale excluded).
    bool IsPlanarYUV() const
    {
        return IsPlanar() && (pixel_type & (CS_YUV | CS_INTERLEAVED | CS_BGR | CS_YUVA)) == CS_YUV;
    }
    // log2 of the chroma subsampling; 0 for greyscale and planar RGB.
    int SubsamplingLog2W() const
    {
        if (!IsPlanarYUV()) return 0;
        const int w = pixel_type & CS_Sub_Width_Mask;
        return w == CS_Sub_Width_1 ? 0 : w == CS_Sub_Width_2 ? 1 : w == CS_Sub_Width_4 ? 2 : -1;
    }
    int SubsamplingLog2H() const
    {
        if (!IsPlanarYUV()) return 0;
        const int h = pixel_type & CS_Sub_Height_Mask;
        return h == CS_Sub_Height_1 ? 0 : h == CS_Sub_Height_2 ? 1 : -1;
    }

    bool HasVideo() const { return width != 0; }
    bool HasAudio() const { return audio_samples_per_second != 0; }
    bool IsPlanar() const { return (pixel_type & CS_PLANAR) != 0; }
    // Exactly 8-bit planar 4:2:0. Later hosts set the YV12 bits for other planar
    // formats too (4:2:2, 4:4:4, more bits per sample), so a bit test would accept them.
    bool IsYV12() const { return pixel_type == CS_YV12 || pixel_type == CS_I420; }
    bool IsSameColorspace(const VideoInfo& o) const { return o.pixel_type == pixel_type; }
};

static_assert(sizeof(VideoInfo) == 48, "VideoInfo is 48 bytes on every target");
