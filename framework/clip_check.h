#pragma once
// Which clips the filters accept, in the same words for every binding.

#include <string>

#include "framework/param_value.h"
#include "host/video_info.h"

namespace om {

// The problem with the clips a function was given, or "" when there is none: not
// 8-bit planar 4:2:0, odd sizes, or a second or third clip (where needed) whose
// format differs from the first's. A null clip is one that was not given.
// What the binding of arguments keeps of a clip.
ClipInfo clipInfoOf(const VideoInfo& vi);

std::string clipProblem(const char* functionName, const VideoInfo* first, const VideoInfo* second,
                        bool needsSecond, const VideoInfo* third, bool needsThird);

} // namespace om
