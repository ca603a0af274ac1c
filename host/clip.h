#pragma once
// The clip interface through which a host asks a filter for frames, and the base
// of filters that pass one clip's format through.

#include <cstdint>

#include "refcount.h"
#include "video_frame.h"
#include "video_info.h"

class IScriptEnvironment;

inline constexpr int AVISYNTH_INTERFACE_VERSION = 2;

class IClip : public RefCounted {
public:
    virtual int GetVersion() { return AVISYNTH_INTERFACE_VERSION; }
    virtual PVideoFrame GetFrame(int n, IScriptEnvironment* env) = 0;
    virtual bool GetParity(int n) = 0;
    virtual void GetAudio(void* buf, std::int64_t start, std::int64_t count, IScriptEnvironment* env) = 0;
    virtual void SetCacheHints(int cachehints, int frame_range) = 0;
    virtual const VideoInfo& GetVideoInfo() = 0;
};

using PClip = Ref<IClip>;

// A clip that forwards everything to its child; filters override what they change.
class GenericVideoFilter : public IClip {
public:
    explicit GenericVideoFilter(const PClip& clip) : child(clip), vi(clip->GetVideoInfo()) {}

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override { return child->GetFrame(n, env); }
    bool GetParity(int n) override { return child->GetParity(n); }
    void GetAudio(void* buf, std::int64_t start, std::int64_t count, IScriptEnvironment* env) override
    {
        child->GetAudio(buf, start, count, env);
    }
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi; }

protected:
    PClip child;
    VideoInfo vi;
};
