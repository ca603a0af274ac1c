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
    };

    bool HasVideo() const { return width != 0; }
    bool HasAudio() const { return audio_samples_per_second != 0; }
    bool IsPlanar() const { return (pixel_type & CS_PLANAR) != 0; }
    // Exactly 8-bit planar 4:2:0. Later hosts set the YV12 bits for other planar
    // formats too (4:2:2, 4:4:4, more bits per sample), so a bit test would accept them.
    bool IsYV12() const { return pixel_type == CS_YV12 || pixel_type == CS_I420; }
    bool IsSameColorspace(const VideoInfo& o) const { return o.pixel_type == pixel_type; }
};

static_assert(sizeof(VideoInfo) == 48, "VideoInfo is 48 bytes on every target");
