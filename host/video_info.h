#pragma once
// The description of a clip's video: size, length, rate and sample format.

#include <cstdint>

enum PixelType : int {
    PIXEL_TYPE_NONE = 0,
    PIXEL_TYPE_YV12 = 1,  // 8-bit planar 4:2:0, planes Y, U, V
    PIXEL_TYPE_OTHER = 2, // anything a host can hold but the plugin cannot process
};

struct VideoInfo {
    int width = 0;
    int height = 0;
    unsigned fps_numerator = 25;
    unsigned fps_denominator = 1;
    int num_frames = 0;
    int pixel_type = PIXEL_TYPE_NONE;

    bool HasVideo() const { return width > 0 && height > 0; }
    bool IsYV12() const { return pixel_type == PIXEL_TYPE_YV12; }
    bool IsPlanar() const { return pixel_type == PIXEL_TYPE_YV12; }
    bool IsSameFormat(const VideoInfo& o) const
    {
        return width == o.width && height == o.height && pixel_type == o.pixel_type;
    }
};
