// Creates any of the fourteen filters with arbitrary arguments (every parameter left
// out or given a value: extreme numbers, tiny and odd regions, every plane mode,
// known and garbled strings), on small clips that sometimes differ in size, and
// renders three frames. What must hold: creation fails exactly when the clips differ
// or the filter itself rejected an argument, and then with that message; otherwise
// every frame renders, and in each plane the samples the plane mode fixes are right:
// a filled region holds the fill value, a copied region the source's samples, and,
// for filters that write into the first clip's frame, every sample outside the region
// (or the whole plane, when it is left) keeps the first clip's value.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "filters/filter_list.h"
#include "framework/parameters.h"
#include "fuzz/filter_arguments.h"
#include "fuzz/fuzz_support.h"
#include "plugin/avs25/registry.h"

namespace {

using om::fuzz::require;
using om::fuzz::stringsFor;

void quiet(const char*) {}

// What the clip adapter will do with each plane, from a filter built on the same
// arguments.
struct Plan {
    std::string error;
    om::PlaneMode modes[3];
    om::Region regions[3];
};

struct Entry {
    const char* name;
    om::Signature (*signature)();
    om::FrameLayout layout;
    Plan (*plan)(const om::Parameters&);
};

template <class F>
Plan planOf(const om::Parameters& p)
{
    F f(p);
    if (F::layout.inPlace()) f.rewriteModesForInPlace();
    f.leaveModesWithoutSource(F::layout.hasSource(1), F::layout.hasSource(2));
    Plan plan{f.errorText(), {}, {}};
    for (int i = 0; i < 3; ++i) plan.modes[i] = f.mode(i), plan.regions[i] = f.region(i);
    return plan;
}

constexpr auto entries = om::AllFilters::table<Entry>(
    []<class F>() { return Entry{F::scriptName, &F::signature, F::layout, &planOf<F>}; });

int intFor(om::fuzz::Input& in, const std::string& name, int width, int height)
{
    static constexpr int extremes[] = {INT_MIN, -1000000, -256, -255, -128, -1, 0, 1, 2, 3, 4, 5, 7, 8, 9, 15,
                                       16, 17, 31, 32, 127, 128, 254, 255, 256, 1000, INT_MAX};
    const int choice = in.byte() % 4;
    if (choice == 0) return extremes[in.byte() % std::size(extremes)];
    if (choice == 1) return in.int32();
    if (name == "offX" || name == "w") return in.range(-3, width + 3);
    if (name == "offY" || name == "h") return in.range(-3, height + 3);
    if (name == "Y" || name == "U" || name == "V") return in.range(-6, 6);
    return in.range(-2, 260);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    om::setDebugSink(&quiet);
    om::fuzz::Input in(data, size);
    const Entry& e = entries[in.byte() % std::size(entries)];
    const int width = 2 * in.range(1, 24), height = 2 * in.range(1, 12);
    constexpr int frames = 3;

    om::server::Environment env;
    om::registerFilters(&env);
    const om::Signature signature = e.signature();
    std::vector<PClip> clips;
    bool mismatch = false;
    for (std::size_t i = 0; i < signature.size() && signature[i].nameRef().empty(); ++i) {
        int w = width, h = height;
        if (i > 0 && in.byte() % 32 == 0) {
            w = 2 * in.range(1, 24), h = 2 * in.range(1, 12);
            mismatch = mismatch || w != width || h != height;
        }
        clips.push_back(om::fuzz::makeClip(env, w, h, frames, static_cast<std::uint32_t>(i * 1000 + size)));
    }

    // Every named parameter left out or given a value of its type.
    std::vector<AVSValue> args(signature.size());
    std::vector<std::pair<std::string, AVSValue>> named;
    std::vector<AVSValue> positional;
    for (std::size_t i = 0; i < signature.size(); ++i) {
        const om::Parameter& p = signature[i];
        if (p.nameRef().empty()) {
            args[i] = AVSValue(clips[i]);
            positional.push_back(args[i]);
            continue;
        }
        if (in.byte() % 2 == 0) continue;
        AVSValue v;
        switch (p.valueRef().type()) {
        case om::ParamType::Bool: v = AVSValue(in.byte() % 2 == 1); break;
        case om::ParamType::String: {
            std::string s;
            if (in.byte() % 4 == 0) s = in.line();
            else {
                const std::vector<std::string>& list = stringsFor(p.nameRef());
                s = list[in.byte() % list.size()];
            }
            v = AVSValue(env.SaveString(s.substr(0, s.find('\0')).c_str())); // script strings end at a zero byte
            break;
        }
        default: v = AVSValue(intFor(in, p.nameRef(), width, height)); break;
        }
        args[i] = v;
        named.emplace_back(p.nameRef(), v);
    }

    const Plan plan = e.plan(om::bindArguments(AVSValue(args.data(), static_cast<int>(args.size())), signature, &env));
    AVSValue result;
    try {
        result = env.call(e.name, positional, named);
    } catch (const AvisynthError& error) {
        const std::string message = error.msg;
        if (mismatch) require(message.find(" clip is ") != std::string::npos, "the message for clips that differ", message);
        else require(!plan.error.empty() && message == plan.error, "creation failed with another message", message);
        return 0;
    }
    require(!mismatch && plan.error.empty(), "creation succeeded", e.name);

    static constexpr int ids[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
    for (int n = 0; n < frames; ++n) {
        const PVideoFrame out = result.AsClip()->GetFrame(n, &env);
        // The frames the layout's slots read (clips clamp the frame number).
        PVideoFrame slot[4];
        for (int s = 0; s < 4; ++s) {
            const om::FrameSlot& fs = e.layout.slots[s];
            if (fs.role != om::SlotRole::Empty)
                slot[s] = clips[fs.clipIndex]->GetFrame(std::clamp(n + fs.frameOffset, 0, frames - 1), &env);
        }
        const bool inPlace = e.layout.inPlace();
        for (int p = 0; p < 3; ++p) {
            const om::Region r = plan.regions[p];
            const int pw = out->GetRowSize(ids[p]), ph = out->GetHeight(ids[p]);
            require(r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && r.x + r.width <= pw && r.y + r.height <= ph,
                    "a region inside the plane");
            const om::PlaneMode m = plan.modes[p];
            const auto at = [&](const PVideoFrame& f, int x, int y) {
                return f->GetReadPtr(ids[p])[static_cast<std::ptrdiff_t>(y) * f->GetPitch(ids[p]) + x];
            };
            for (int y = 0; y < ph; ++y) {
                for (int x = 0; x < pw; ++x) {
                    const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                    const std::uint8_t v = at(out, x, y);
                    if (!inside || m.code == om::PlaneModeCode::Leave) {
                        if (inPlace) require(v == at(slot[0], x, y), "a sample the filter must not change", e.name);
                    } else if (m.code == om::PlaneModeCode::Fill) {
                        require(v == m.fillValue, "a filled sample", e.name);
                    } else if (m.code == om::PlaneModeCode::CopyFirst) {
                        require(v == at(slot[1], x, y), "a sample copied from the first source", e.name);
                    } else if (m.code == om::PlaneModeCode::CopySecond) {
                        require(v == at(slot[2], x, y), "a sample copied from the second source", e.name);
                    }
                }
            }
        }
    }
    return 0;
}
