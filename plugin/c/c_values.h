#pragma once
// The C binding's handles over the host's values, clips and frames, and the
// conversions to the framework's types. Failures inside the binding are HostError
// exceptions, caught before control returns to the host.

#include <string>
#include <utility>

#include "framework/arguments.h"
#include "framework/plane.h"
#include "host/c_interface.h"
#include "host/video_info.h"

namespace om::cbinding {

// A failure to report to the host; text is the host's string or one saved in its store.
struct HostError {
    const char* text;
};

// Our text as the host's error value (the host raises it as the script error).
OmCValue errorValue(OmCEnvironment* env, const std::string& message);
// Our text saved in the host's store, for an error field the host reads after we return.
const char* savedText(OmCEnvironment* env, const std::string& message);

// The 2.5 layout of the same 48 bytes, which the framework's checks read.
VideoInfo videoInfoOf(const OmCVideoInfo& vi);

// Element k of an argument array; void past its end.
OmCValue elementOf(const OmCValue& args, int k);

// A counted clip the binding holds; released when the handle goes.
class ClipHandle {
public:
    ClipHandle() = default;
    ClipHandle(OmCValue clipValue, OmCEnvironment* env);
    ClipHandle(const ClipHandle&) = delete;
    ClipHandle& operator=(const ClipHandle&) = delete;
    ClipHandle(ClipHandle&& o) noexcept : clip_(std::exchange(o.clip_, nullptr)) {}
    ClipHandle& operator=(ClipHandle&& o) noexcept;
    ~ClipHandle();

    OmCClip* get() const { return clip_; }
    explicit operator bool() const { return clip_ != nullptr; }
    // The clip's description in the 2.5 layout; only for a clip that is held.
    VideoInfo info() const;

private:
    OmCClip* clip_ = nullptr;
};

// A frame the binding holds; released when the handle goes.
class FrameHandle {
public:
    FrameHandle() = default;
    explicit FrameHandle(OmCFrame* f) : frame_(f) {}
    FrameHandle(const FrameHandle&) = delete;
    FrameHandle& operator=(const FrameHandle&) = delete;
    FrameHandle(FrameHandle&& o) noexcept : frame_(std::exchange(o.frame_, nullptr)) {}
    FrameHandle& operator=(FrameHandle&& o) noexcept;
    ~FrameHandle();

    OmCFrame* get() const { return frame_; }
    OmCFrame** slot() { return &frame_; }
    // Gives the frame (and its count) to the caller.
    OmCFrame* release() { return std::exchange(frame_, nullptr); }

private:
    OmCFrame* frame_ = nullptr;
};

// The framework's argument for a host value; clips are described by the clip at that
// position of clips (null: none held there).
Argument argumentOf(const OmCValue& value, const ClipHandle* clip);

// The host's codes of a format's planes, in the framework's order: Y, U, V; G, B, R
// for planar RGB; Y alone for greyscale (whose frames have no chroma to point at).
struct PlaneIds {
    int ids[3] = {OMC_PLANE_Y, OMC_PLANE_U, OMC_PLANE_V};
    int count = 3;
};
PlaneIds planeIdsOf(const VideoInfo& vi);

// The planes a format has; the others stay null.
FramePlanes writePlanesOf(const FrameHandle& f, const PlaneIds& planes);
SourceFramePlanes readPlanesOf(const FrameHandle& f, const PlaneIds& planes);

} // namespace om::cbinding
