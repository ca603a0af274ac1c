/*
 * Works out, from one call's arguments, which planes need filling, and holds a rule per thread.
 * FillRuleScope stores only the pointer in current, which currentFillRule reads, so the rule must
 * outlive the scope. Scopes nest: each destructor puts back the pointer its constructor found.
 */
#include "frameserver/env/new_frame_fill.h"

#include <string>

namespace om::server {

namespace {

thread_local const FillRule* current = nullptr;

int indexOf(const std::vector<ParamDecl>& declared, const char* name)
{
    for (std::size_t i = 0; i < declared.size(); ++i)
        if (declared[i].name == name) return static_cast<int>(i);
    return -1;
}

} // namespace

std::optional<FillRule> fillRuleOf(const std::vector<ParamDecl>& declared, const AVSValue& args)
{
    const char* names[7] = {"Y", "U", "V", "offX", "offY", "w", "h"};
    int at[7];
    for (int i = 0; i < 7; ++i)
        if ((at[i] = indexOf(declared, names[i])) < 0) return std::nullopt;
    const PClip clip = args[0].AsClip();
    if (!clip) return std::nullopt;
    const VideoInfo& vi = clip->GetVideoInfo();
    auto value = [&](int i, int fallback) { return args[at[i]].IsInt() ? args[at[i]].AsInt() : fallback; };
    const int w = value(5, -1), h = value(6, -1);
    // A w of -1, or one reaching the clip's width, is full size; w = 320 on a 640-wide clip marks
    // all three planes.
    const bool partial = value(3, 0) != 0 || value(4, 0) != 0 || (w >= 0 && w < vi.width) || (h >= 0 && h < vi.height);
    FillRule rule;
    for (int p = 0; p < 3; ++p) {
        // Without a given mode, luma counts as 3 and chroma as 1, so a full-frame call fills U and
        // V only.
        const int mode = value(p, p == 0 ? 3 : 1);
        rule.planes[p] = partial || mode == 1 || mode == 4;
    }
    return rule;
}

const FillRule* currentFillRule()
{
    return current;
}

FillRuleScope::FillRuleScope(const FillRule* rule) : previous_(current)
{
    current = rule;
}

FillRuleScope::~FillRuleScope()
{
    current = previous_;
}

} // namespace om::server
