#pragma once
// Clips: the interface through which a host and its filters ask each other for frames.
//
// IClip is a vtable pointer followed by a `long` count (offset 8 on x86-64, 4 on
// 32-bit Windows). A clip starts at count 0; handles and values add to it, and
// whoever drops the last count deletes the clip through its virtual destructor, so
// the memory goes back to the library that allocated it.

#include "host/abi.h"
#include "host/counted_handle.h"
#include "host/video_frame.h"
#include "host/video_info.h"

class IScriptEnvironment;
class PClip;
class AVSValue;

// 2 and 3 are the versions of 2.5-era plugins; a host trusts SetCacheHints answers
// only from version 5 on, and never calls slots it does not know of.
inline constexpr int AVISYNTH_INTERFACE_VERSION = 2;

class IClip {
public:
    IClip() : refcnt(0) {}
    // A copy is a new clip: it starts uncounted.
    IClip(const IClip&) : refcnt(0) {}
    IClip& operator=(const IClip&) { return *this; }

    // The order of these virtuals is the host's vtable; the destructor comes last.
    virtual int OM_CC GetVersion() { return AVISYNTH_INTERFACE_VERSION; }
    virtual PVideoFrame OM_CC GetFrame(int n, IScriptEnvironment* env) = 0;
    virtual bool OM_CC GetParity(int n) = 0;
    // start and count in samples.
    virtual void OM_CC GetAudio(void* buf, long long start, long long count, IScriptEnvironment* env) = 0;
    // Hosts send hints this interface does not define: ignore unknown ones.
    virtual void OM_CC SetCacheHints(int cachehints, int frame_range) = 0;
    // Must stay valid for the clip's life.
    virtual const VideoInfo& OM_CC GetVideoInfo() = 0;
    // No calling convention on destructors: compilers give them their own (GCC refuses
    // a __stdcall one on 32-bit Windows, MSVC ignores it), as hosts declare them.
    virtual ~IClip() {}

    long ReferenceCount() const { return om::abi::countOf(refcnt); }

private:
    friend class CountedHandle<IClip>;
    friend class PClip;
    friend class AVSValue;

    void AddRef() { om::abi::countUp(refcnt); }
    void Release()
    {
        if (om::abi::countDown(refcnt)) delete this;
    }

    long refcnt;
};

// A counted clip handle.
class PClip : public CountedHandle<IClip> {
public:
    using CountedHandle::CountedHandle;
    using CountedHandle::operator=;

    // Adds a count that no handle owns, for a caller that hands it over to someone
    // who will drop it (a host that releases arguments it did not count).
    IClip* GetPointerWithAddRef() const
    {
        if (p) p->AddRef();
        return p;
    }
    // Takes over a count added without a handle (by GetPointerWithAddRef, or a count
    // a host hands over); the handle drops it when it goes.
    static PClip Adopt(IClip* counted)
    {
        PClip h;
        h.p = counted;
        return h;
    }
};

// A clip that forwards everything to one child; filters override what they change.
class GenericVideoFilter : public IClip {
public:
    explicit GenericVideoFilter(const PClip& clip) : child(clip), vi(clip->GetVideoInfo()) {}

    PVideoFrame OM_CC GetFrame(int n, IScriptEnvironment* env) override { return child->GetFrame(n, env); }
    bool OM_CC GetParity(int n) override { return child->GetParity(n); }
    void OM_CC GetAudio(void* buf, long long start, long long count, IScriptEnvironment* env) override
    {
        child->GetAudio(buf, start, count, env);
    }
    void OM_CC SetCacheHints(int, int) override {}
    const VideoInfo& OM_CC GetVideoInfo() override { return vi; }

protected:
    PClip child;
    VideoInfo vi;
};
