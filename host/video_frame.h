#pragma once
// A frame of planar 4:2:0 video. The host allocates frames (a subclass owns the
// memory and frees it in its destructor); the plugin reads pointers and pitches
// through the inline accessors below.

#include <cstdint>

#include "refcount.h"

using BYTE = std::uint8_t;

enum PlaneId : int {
    PLANAR_Y = 1,
    PLANAR_U = 2,
    PLANAR_V = 4,
};

class VideoFrame : public RefCounted {
public:
    int GetPitch(int plane = PLANAR_Y) const { return planes_[index(plane)].pitch; }
    int GetRowSize(int plane = PLANAR_Y) const { return planes_[index(plane)].rowSize; }
    int GetHeight(int plane = PLANAR_Y) const { return planes_[index(plane)].height; }
    const BYTE* GetReadPtr(int plane = PLANAR_Y) const { return planes_[index(plane)].data; }
    // Null while the frame is shared: write only through a handle that owns it alone.
    BYTE* GetWritePtr(int plane = PLANAR_Y) const
    {
        return IsWritable() ? planes_[index(plane)].data : nullptr;
    }
    bool IsWritable() const { return RefCount() == 1; }

protected:
    struct PlaneData {
        BYTE* data = nullptr;
        int pitch = 0;
        int rowSize = 0;
        int height = 0;
    };

    VideoFrame(const PlaneData& y, const PlaneData& u, const PlaneData& v) : planes_{y, u, v} {}

private:
    static int index(int plane) { return plane == PLANAR_U ? 1 : plane == PLANAR_V ? 2 : 0; }

    PlaneData planes_[3];
};

using PVideoFrame = Ref<VideoFrame>;
