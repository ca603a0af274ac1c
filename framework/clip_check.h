#pragma once
// Which clips the filters accept, in the same words for every binding.

#include <string>

#include "framework/param_value.h"
#include "host/video_info.h"

namespace om {

// What a binding can hand the filters: the 2.5 interface's frames describe 8-bit 4:2:0
// only (YV12, I420); the C interface's every planar format without alpha: YUV 4:2:0,
// 4:2:2, 4:4:4, greyscale and planar RGB at 8, 10, 12, 14 or 16 bits, and 8-bit 4:1:1;
// Planar8 the same at 8 bits only, for a filter that declares
// `static constexpr bool eightBitOnly = true`.
enum class AcceptedFormats { Yv12, Planar, Planar8 };

bool accepts(AcceptedFormats accepted, const VideoInfo& vi);

// What the C binding accepts for filter F.
template <class F>
constexpr AcceptedFormats planarFormatsOf()
{
    if constexpr (requires { F::eightBitOnly; }) return F::eightBitOnly ? AcceptedFormats::Planar8 : AcceptedFormats::Planar;
    else return AcceptedFormats::Planar;
}

// What the binding of arguments keeps of a clip. A clip of a format no binding accepts
// is described as 8-bit 4:2:0 of its size: the filter built from it is refused anyway.
ClipInfo clipInfoOf(const VideoInfo& vi);

// The problem with the clips a function was given, or "" when there is none: a format
// the binding does not accept (named, with what is accepted), a size that is not a
// whole number of chroma samples, or a second or third clip (where needed) whose size
// or format differs from the first's. A null clip is one that was not given.
std::string clipProblem(const char* functionName, AcceptedFormats accepted, const VideoInfo* first,
                        const VideoInfo* second, bool needsSecond, const VideoInfo* third, bool needsThird);

} // namespace om
