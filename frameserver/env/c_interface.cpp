/*
 * Lets plugins written against a C interface work with the C++ environment and clips.
 * callCEntryPoint runs a plugin's init, which registers functions through avs_add_function; a
 * later script call arrives in callCFunction, whose plugin function may build a CFilterClip with
 * avs_new_c_filter. Frames cross as raw pointers that carry one count, clips as OmCClip objects,
 * and values and clip descriptions by their shared layout. Failures cross as text on the
 * environment or clip, with the original exception kept per thread for CFilterClip::GetFrame to
 * throw again.
 */
#include "frameserver/env/c_interface.h"

#include "frameserver/env/frame_pool.h"
#include "frameserver/env/frame_properties.h"

#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

// The opaque types of the interface are ours to define on this side.
struct OmCEnvironment {
    IScriptEnvironment* env;
    // Null until a call through this view fails; avs_get_error returns it.
    const char* error;
};

struct OmCClip {
    PClip clip;
    // Kept because avs_get_frame is given no environment of its own.
    IScriptEnvironment* env;
    const char* error;
};

namespace om::server {

namespace {

// The memcpy calls and casts between the two interfaces rest on these. They compare sizes only, so
// a field reordered on one side must be reordered on the other by hand.
static_assert(sizeof(PVideoFrame) == sizeof(OmCFrame*), "a frame pointer of the interface is a counted handle");
static_assert(sizeof(OmCValue) == sizeof(AVSValue), "both interfaces' values have the same layout");
static_assert(sizeof(OmCVideoInfo) == sizeof(VideoInfo), "both interfaces' clip descriptions have the same layout");

// An OmCFrame* is a VideoFrame* that holds one count, the bits of a PVideoFrame.
OmCFrame* toC(PVideoFrame f)
{
    alignas(PVideoFrame) unsigned char handle[sizeof(PVideoFrame)];
    new (handle) PVideoFrame(std::move(f)); // never destroyed: its count leaves with the pointer
    OmCFrame* out;
    std::memcpy(&out, handle, sizeof out);
    return out;
}

// Takes over the count that f holds; the caller must not use the pointer again unless toC hands it
// back.
PVideoFrame fromC(OmCFrame* f)
{
    alignas(PVideoFrame) unsigned char handle[sizeof(PVideoFrame)];
    std::memcpy(handle, &f, sizeof f);
    PVideoFrame* held = std::launder(reinterpret_cast<PVideoFrame*>(handle));
    PVideoFrame out = std::move(*held);
    // Destroying the moved-from handle keeps the count balanced, whatever the move left in it.
    held->~PVideoFrame();
    return out;
}

// A failure of our own code under a plugin's call is kept for the thread, so that the
// filter's clip can throw it again as it was (a pipe's end of stream stays one).
thread_local std::exception_ptr pendingFailure;

// The text has to outlive the exception, so what() is saved in the environment; an AvisynthError's
// msg is passed on as it is.
const char* textOf(IScriptEnvironment* env, std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const AvisynthError& x) {
        return x.msg;
    } catch (const std::exception& x) {
        return env->SaveString(x.what());
    } catch (...) {
        return env->SaveString("an unexpected failure");
    }
}

// A filter made by a plugin through new_c_filter.
class CFilterClip : public IClip {
public:
    CFilterClip(IScriptEnvironment* env, const OmCValue& child, bool storeChild) : env_{env, nullptr}
    {
        // Leaves every callback null, which is how the methods below tell what the plugin did not
        // supply.
        std::memset(&info_, 0, sizeof info_);
        info_.env = &env_;
        if (child.type == 'c') {
            child_.clip = PClip(static_cast<IClip*>(child.d.clip));
            child_.env = env;
            child_.error = nullptr;
            // The plugin starts from its child's description and changes what it needs to.
            std::memcpy(&info_.vi, &child_.clip->GetVideoInfo(), sizeof info_.vi);
            // Points into this object, so it is valid as long as the filter is. Without storeChild
            // the plugin sees no child, but child_ still serves the calls it leaves unhandled.
            if (storeChild) info_.child = &child_;
        }
    }
    ~CFilterClip() override
    {
        // Runs before the members are destroyed, so the plugin can still reach its child and
        // environment here.
        if (info_.free_filter) info_.free_filter(&info_);
    }

    OmCFilterInfo* info() { return &info_; }

    PVideoFrame OM_CC GetFrame(int n, IScriptEnvironment* env) override
    {
        if (!info_.get_frame) return child_.clip->GetFrame(n, env);
        info_.error = nullptr;
        // Cleared so that a failure from an earlier call is not thrown in place of this one's.
        pendingFailure = nullptr;
        OmCFrame* f = info_.get_frame(&info_, n);
        // Taken over before the error check, so that a frame returned together with an error is
        // released.
        PVideoFrame frame = f ? fromC(f) : PVideoFrame();
        if (info_.error) {
            // The kept exception is used only if the plugin reports an error; a plugin that
            // recovers and returns a frame is believed. The exchange empties the slot before
            // throwing.
            if (pendingFailure) std::rethrow_exception(std::exchange(pendingFailure, nullptr));
            env->ThrowError("%s", info_.error);
        }
        if (!frame) env->ThrowError("a filter of a C plugin gave no frame %d and no error", n);
        return frame;
    }
    bool OM_CC GetParity(int n) override
    {
        // Zero and negative answers both count as false.
        if (info_.get_parity) return info_.get_parity(&info_, n) > 0;
        return child_.clip ? child_.clip->GetParity(n) : false;
    }
    void OM_CC GetAudio(void* buf, long long start, long long count, IScriptEnvironment* env) override
    {
        if (child_.clip) child_.clip->GetAudio(buf, start, count, env);
    }
    void OM_CC SetCacheHints(int hints, int range) override
    {
        if (info_.set_cache_hints) info_.set_cache_hints(&info_, hints, range);
    }
    // As the plugin last set it.
    const VideoInfo& OM_CC GetVideoInfo() override
    {
        // Copied on each call because the plugin may change info_.vi at any time through its
        // pointer; the returned reference sees the new values after the next call.
        std::memcpy(static_cast<void*>(&vi_), &info_.vi, sizeof vi_);
        return vi_;
    }

private:
    VideoInfo vi_;
    OmCEnvironment env_;
    OmCClip child_{PClip(), nullptr, nullptr};
    OmCFilterInfo info_;
};

struct CFunction {
    OmCApplyFn apply;
    void* userData;
};

// Kept for the program's life: the environment's function table points at them.
std::deque<CFunction>& functions()
{
    // A deque, since push_back leaves the addresses of its existing elements valid, where a vector
    // could move them.
    static std::deque<CFunction> all;
    return all;
}
std::mutex functionsLock;

// Converts a plugin's result. Types not listed become an undefined value; callCFunction deals with
// 'e' before calling this.
AVSValue toAvsValue(const OmCValue& v)
{
    switch (v.type) {
    case 'c': {
        // The value holds one count, which the result takes over.
        const PClip c = PClip::Adopt(static_cast<IClip*>(v.d.clip));
        return AVSValue(c);
    }
    case 'b': return AVSValue(v.d.boolean != 0);
    case 'i': return AVSValue(v.d.integer);
    case 'f': return AVSValue(v.d.floating_pt);
    case 's': return AVSValue(v.d.string);
    default: return AVSValue();
    }
}

AVSValue OM_CDECL callCFunction(AVSValue args, void* userData, IScriptEnvironment* env)
{
    const CFunction& f = *static_cast<const CFunction*>(userData);
    // Lives only for this call, so whatever outlasts it must keep env and not the view's address,
    // as avs_new_c_filter does.
    OmCEnvironment view{env, nullptr};
    OmCValue cArgs;
    // The same layout: the plugin reads the array in place and holds no count of it.
    std::memcpy(static_cast<void*>(&cArgs), &args, sizeof cArgs);
    const OmCValue result = f.apply(&view, cArgs, f.userData);
    // A plugin signals failure by a value of type 'e', which becomes an exception only here, after
    // its C code has returned.
    if (result.type == 'e') env->ThrowError("%s", result.d.string ? result.d.string : "(no message)");
    return toAvsValue(result);
}

} // namespace

const char* callCEntryPoint(OmCPluginInitFn init, IScriptEnvironment* env)
{
    OmCEnvironment view{env, nullptr};
    // A volatile store cannot be optimised away, so the reference to formatQueries stays in the
    // program.
    [[maybe_unused]] const void* volatile kept = formatQueries;
    return init(&view);
}

} // namespace om::server

using om::server::frameAlignment;

// Exported with C names (the build hides everything else): a plugin looks them up by these.
#pragma GCC visibility push(default)
extern "C" {

int avs_add_function(OmCEnvironment* e, const char* name, const char* params, OmCApplyFn apply, void* userData)
{
    e->error = nullptr;
    try {
        // Covers both the push and the call to back(), so that the pointer registered is that of
        // this entry even if another thread adds one.
        const std::lock_guard<std::mutex> hold(om::server::functionsLock);
        om::server::functions().push_back({apply, userData});
        e->env->AddFunction(name, params, &om::server::callCFunction, &om::server::functions().back());
        return 0;
    } catch (const AvisynthError& x) {
        e->error = x.msg;
    } catch (const std::exception& x) {
        e->error = e->env->SaveString(x.what());
    }
    return -1;
}

int avs_get_cpu_flags(OmCEnvironment* e)
{
    return e->env->GetCPUFlags();
}

char* avs_save_string(OmCEnvironment* e, const char* s, int length)
{
    try {
        return e->env->SaveString(s, length);
    } catch (...) {
        // No exception may leave through the plugin's C code, so failure is reported as null.
        return nullptr;
    }
}

const char* avs_get_error(OmCEnvironment* e)
{
    return e->error;
}

// The new object holds its own reference to the clip until avs_release_clip; v keeps the one it
// had. Null means v is no clip or memory ran out.
OmCClip* avs_take_clip(OmCValue v, OmCEnvironment* e)
{
    if (v.type != 'c') return nullptr;
    return new (std::nothrow) OmCClip{PClip(static_cast<IClip*>(v.d.clip)), e->env, nullptr};
}

void avs_release_clip(OmCClip* c)
{
    delete c;
}

void avs_set_to_clip(OmCValue* v, OmCClip* c)
{
    std::memset(v, 0, sizeof *v);
    v->type = 'c';
    // The value carries a count of its own, which toAvsValue takes over when the plugin returns
    // it. What v held before is overwritten, not released.
    v->d.clip = c->clip.GetPointerWithAddRef();
}

const OmCVideoInfo* avs_get_video_info(OmCClip* c)
{
    return reinterpret_cast<const OmCVideoInfo*>(&c->clip->GetVideoInfo());
}

OmCFrame* avs_get_frame(OmCClip* c, int n)
{
    c->error = nullptr;
    try {
        return om::server::toC(c->clip->GetFrame(n, c->env));
    } catch (...) {
        // Kept beside the text so that, when the calling filter reports the error, its GetFrame
        // can throw the original exception.
        om::server::pendingFailure = std::current_exception();
        c->error = om::server::textOf(c->env, om::server::pendingFailure);
        return nullptr;
    }
}

const char* avs_clip_get_error(OmCClip* c)
{
    return c->error;
}

OmCClip* avs_new_c_filter(OmCEnvironment* e, OmCFilterInfo** fi, OmCValue child, int storeChild)
{
    try {
        // The returned OmCClip owns the filter. *fi points inside it, for the plugin to fill in
        // its callbacks while the clip lives.
        auto* f = new om::server::CFilterClip(e->env, child, storeChild != 0);
        *fi = f->info();
        return new OmCClip{PClip(f), e->env, nullptr};
    } catch (const std::exception& x) {
        e->error = e->env->SaveString(x.what());
        *fi = nullptr;
        return nullptr;
    }
}

OmCFrame* avs_new_video_frame_a(OmCEnvironment* e, const OmCVideoInfo* vi, int align)
{
    e->error = nullptr;
    try {
        return om::server::toC(e->env->NewVideoFrame(*reinterpret_cast<const VideoInfo*>(vi), align));
    } catch (...) {
        om::server::pendingFailure = std::current_exception();
        e->error = om::server::textOf(e->env, om::server::pendingFailure);
        return nullptr;
    }
}

OmCFrame* avs_new_video_frame_p_a(OmCEnvironment* e, const OmCVideoInfo* vi, const OmCFrame* propertySource, int align)
{
    OmCFrame* f = avs_new_video_frame_a(e, vi, align);
    // The source is only read and keeps its count; a null one gives a frame without copied
    // properties.
    if (f && propertySource)
        om::server::copyFrameProperties(*reinterpret_cast<const VideoFrame*>(propertySource),
                                        *reinterpret_cast<VideoFrame*>(f));
    return f;
}

OmCFrame* avs_new_video_frame_p(OmCEnvironment* e, const OmCVideoInfo* vi, const OmCFrame* propertySource)
{
    return avs_new_video_frame_p_a(e, vi, propertySource, frameAlignment);
}

int avs_make_writable(OmCEnvironment* e, OmCFrame** f)
{
    e->error = nullptr;
    // Takes over the caller's count instead of adding one: a second handle would make the frame
    // look shared and force a copy.
    PVideoFrame frame = om::server::fromC(*f);
    int copied = 0;
    try {
        copied = e->env->MakeWritable(&frame) ? 1 : 0;
    } catch (...) {
        om::server::pendingFailure = std::current_exception();
        e->error = om::server::textOf(e->env, om::server::pendingFailure);
    }
    *f = om::server::toC(std::move(frame)); // the caller's frame again, copied or not
    // 0 means either that no copy was needed or that the call failed; e->error tells them apart.
    return copied;
}

void avs_release_video_frame(OmCFrame* f)
{
    om::server::fromC(f); // the handle made from it drops the count
}

} // extern "C"
#pragma GCC visibility pop
