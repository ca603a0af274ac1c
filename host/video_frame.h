#pragma once
// Frames: a VideoFrameBuffer holds the samples, a VideoFrame is a view into one (an
// offset, pitch, row size and height per plane). Both belong to the host: plugin code
// only reads them and changes their counts, and never deletes either. When a frame's
// count drops to 0 its buffer loses one count; the host recycles both once unused.

#include "host/abi.h"
#include "host/counted_handle.h"

enum PlaneId : int {
    PLANAR_Y = 1,
    PLANAR_U = 2,
    PLANAR_V = 4,
    PLANAR_ALIGNED = 8,
    PLANAR_Y_ALIGNED = PLANAR_Y | PLANAR_ALIGNED,
    PLANAR_U_ALIGNED = PLANAR_U | PLANAR_ALIGNED,
    PLANAR_V_ALIGNED = PLANAR_V | PLANAR_ALIGNED,
};

// The row alignment of the oldest hosts, for the "aligned" row sizes.
inline constexpr int FRAME_ALIGN = 16;

class VideoFrameBuffer {
public:
    const BYTE* GetReadPtr() const { return data; }
    BYTE* GetWritePtr()
    {
        ++sequence_number;
        return data;
    }
    int GetDataSize() const { return data_size; }
    long GetSequenceNumber() const { return sequence_number; }
    long ReferenceCount() const { return om::abi::countOf(refcount); }

protected:
    VideoFrameBuffer() = default;
    VideoFrameBuffer(const VideoFrameBuffer&) = delete;
    VideoFrameBuffer& operator=(const VideoFrameBuffer&) = delete;
    ~VideoFrameBuffer() = default;

    BYTE* data = nullptr;
    int data_size = 0;
    long sequence_number = 0; // changed on every write access; diagnostics only
    long refcount = 0;        // live frames viewing this buffer

    friend class VideoFrame;
};

class VideoFrame {
public:
    int GetPitch(int plane = PLANAR_Y) const { return isChroma(plane) ? pitchUV : pitch; }
    int GetRowSize(int plane = PLANAR_Y) const
    {
        switch (plane) {
        case PLANAR_U:
        case PLANAR_V: return pitchUV ? row_size >> 1 : 0;
        case PLANAR_U_ALIGNED:
        case PLANAR_V_ALIGNED: return pitchUV ? roundUp(row_size >> 1) : 0;
        case PLANAR_Y_ALIGNED: return roundUp(row_size);
        default: return row_size;
        }
    }
    int GetHeight(int plane = PLANAR_Y) const { return isChroma(plane) ? (pitchUV ? height >> 1 : 0) : height; }
    int GetOffset(int plane = PLANAR_Y) const { return isChroma(plane) ? ((plane & PLANAR_U) ? offsetU : offsetV) : offset; }

    const BYTE* GetReadPtr(int plane = PLANAR_Y) const { return vfb->GetReadPtr() + GetOffset(plane); }
    // Both counts at 1: nobody else sees this frame or its buffer.
    bool IsWritable() const { return om::abi::countOf(refcount) == 1 && vfb->ReferenceCount() == 1; }
    // Luma: null unless writable. Chroma: returned without a test, so ask for luma
    // (or test IsWritable) first.
    BYTE* GetWritePtr(int plane = PLANAR_Y) const
    {
        if (isChroma(plane)) return vfb->data + GetOffset(plane);
        return IsWritable() ? vfb->GetWritePtr() + offset : nullptr;
    }

    VideoFrameBuffer* GetFrameBuffer() const { return vfb; }
    long ReferenceCount() const { return om::abi::countOf(refcount); }

protected:
    VideoFrame() = default;
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;
    ~VideoFrame() = default;

    long refcount = 0;
    VideoFrameBuffer* vfb = nullptr;
    int offset = 0, pitch = 0, row_size = 0, height = 0; // luma
    int offsetU = 0, offsetV = 0, pitchUV = 0;           // pitchUV 0: no chroma planes

private:
    friend class CountedHandle<VideoFrame>;

    static bool isChroma(int plane) { return (plane & (PLANAR_U | PLANAR_V)) != 0; }
    static int roundUp(int bytes) { return (bytes + FRAME_ALIGN - 1) & ~(FRAME_ALIGN - 1); }

    void AddRef() { om::abi::countUp(refcount); }
    void Release()
    {
        // Read first: once the count is 0 the host may reuse this frame for another buffer.
        VideoFrameBuffer* buffer = vfb;
        if (om::abi::countDown(refcount)) om::abi::countDown(buffer->refcount);
    }
};

// A counted frame handle.
class PVideoFrame : public CountedHandle<VideoFrame> {
public:
    using CountedHandle::CountedHandle;
    using CountedHandle::operator=;
};
