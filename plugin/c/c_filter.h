#pragma once
// A filter served through the C interface: the creation function the binding
// registers, and the callbacks the host calls on the clip it makes. No exception
// leaves these functions: every failure becomes the interface's error value or field.

#include <exception>
#include <string>

#include "framework/clip_check.h"
#include "framework/frame_loop.h"
#include "framework/parameters.h"
#include "plugin/c/c_values.h"
#include "plugin/c/host_functions.h"

namespace om::cbinding {

// One answer for every filter: the host keeps one error field per filter instance and
// clears it at the start of every call, so a frame error reaches the caller it belongs
// to only when each instance serves one thread at a time. (Every filter would also be
// safe with several threads per instance; see the MT mode table in the docs.)
inline constexpr int threadingMode = OMC_MT_MULTI_INSTANCE;

int OMC_CC answerCacheHints(OmCFilterInfo* fi, int cachehints, int frameRange);

// The text of an exception of ours, for the host.
std::string describe(std::exception_ptr e, const char* functionName);

template <class F>
struct Served {
    F filter;
    ClipHandle second; // the first clip is the host's child of the filter
    ClipHandle third;
    PlaneIds planes; // of the first clip's format, which every clip has
};

// The host's frames, as the framework's per-frame loop asks for them.
struct HostFrames {
    OmCFilterInfo* fi;
    OmCClip* clips[3];
    PlaneIds planes;

    FrameHandle fetch(int clip, int n)
    {
        OmCFrame* f = host.get_frame(clips[clip], n);
        if (!f) {
            const char* why = host.clip_get_error(clips[clip]);
            throw HostError{why ? why : "a source frame could not be made"};
        }
        return FrameHandle(f);
    }
    // With the frame properties of propertySource (the first clip's frame) where the
    // host has them.
    FrameHandle newFrame(const FrameHandle* propertySource)
    {
        OmCFrame* f = host.new_video_frame_p_a && propertySource && propertySource->get()
                          ? host.new_video_frame_p_a(fi->env, &fi->vi, propertySource->get(), 16)
                          : host.new_video_frame_a(fi->env, &fi->vi, 16);
        if (!f) throw HostError{hostError("the host gave no new frame")};
        return FrameHandle(f);
    }
    void makeWritable(FrameHandle& f)
    {
        host.make_writable(fi->env, f.slot());
        // Only a writable frame has a write pointer to its first plane; the others come
        // untested.
        if (!host.get_write_ptr_p(f.get(), planes.ids[0])) throw HostError{hostError("the host could not make a frame writable")};
    }
    const char* hostError(const char* otherwise) const
    {
        const char* why = host.get_error(fi->env);
        return why ? why : otherwise;
    }
    FramePlanes writePlanes(const FrameHandle& f) const { return writePlanesOf(f, planes); }
    SourceFramePlanes readPlanes(const FrameHandle& f) const { return readPlanesOf(f, planes); }
};

template <class F>
OmCFrame* OMC_CC serveFrame(OmCFilterInfo* fi, int n)
{
    auto* served = static_cast<Served<F>*>(fi->user_data);
    try {
        HostFrames frames{fi, {fi->child, served->second.get(), served->third.get()}, served->planes};
        return renderFrame(served->filter, frames, n).release();
    } catch (const HostError& e) {
        fi->error = e.text;
    } catch (...) {
        fi->error = savedText(fi->env, describe(std::current_exception(), F::scriptName));
    }
    return nullptr;
}

template <class F>
void OMC_CC freeServed(OmCFilterInfo* fi)
{
    delete static_cast<Served<F>*>(fi->user_data);
    fi->user_data = nullptr;
}

// The same steps, checks and messages in the same order as the 2.5 binding's
// creation function.
template <class F>
OmCValue OMC_CC createFilterC(OmCEnvironment* env, OmCValue args, void* /*userData*/)
{
    try {
        ClipHandle clips[3];
        for (int i = 0; i < 3; ++i)
            if (i == 0 || F::layout.usesClip(i)) clips[i] = ClipHandle(elementOf(args, i), env);
        const Signature signature = F::signature();
        Arguments arguments;
        const int count = args.type == 'a' ? args.array_size : 1;
        for (int i = 0; i < count; ++i) arguments.push_back(argumentOf(elementOf(args, i), i < 3 ? &clips[i] : nullptr));
        const Parameters parameters = bindArguments(arguments, signature, [env] { return host.get_cpu_flags(env); });
        F filter(parameters);

        VideoInfo infos[3];
        const VideoInfo* given[3] = {};
        for (int i = 0; i < 3; ++i)
            if (clips[i]) given[i] = &(infos[i] = clips[i].info());
        const std::string problem = clipProblem(F::scriptName, planarFormatsOf<F>(), given[0], given[1], F::layout.usesClip(1), given[2],
                                                F::layout.usesClip(2));
        if (!problem.empty()) return errorValue(env, problem);
        if (!filter.errorText().empty()) return errorValue(env, filter.errorText());
        adaptModesToLayout(filter);

        auto* served = new Served<F>{std::move(filter), std::move(clips[1]), std::move(clips[2]), planeIdsOf(infos[0])};
        OmCFilterInfo* fi = nullptr;
        OmCClip* clip = host.new_c_filter(env, &fi, elementOf(args, 0), 1);
        if (!clip || !fi) {
            delete served;
            return errorValue(env, std::string(F::scriptName) + ": the host could not make the filter's clip");
        }
        fi->user_data = served;
        fi->get_frame = &serveFrame<F>;
        fi->set_cache_hints = &answerCacheHints;
        fi->free_filter = &freeServed<F>;
        OmCValue result{};
        host.set_to_clip(&result, clip);
        host.release_clip(clip); // the value holds the clip now
        return result;
    } catch (const HostError& e) {
        OmCValue v{};
        v.type = 'e';
        v.d.string = e.text;
        return v;
    } catch (...) {
        return errorValue(env, describe(std::current_exception(), F::scriptName));
    }
}

} // namespace om::cbinding
