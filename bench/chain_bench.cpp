// What a user pays per call in a chain: twelve calls of one filter in a row at
// 1920x1080, through the host program's environment, script evaluation and caches
// (the same code `ombrel render` runs, on one thread), luma processed and chroma
// left as it comes (U=2, V=2). Beside each, the filter's kernel alone on a luma plane
// and the plane copy.
//
// The source writes every frame it hands out from one picture it holds (a new pool
// frame each time, as a decoder writes its output): the filters see the same content
// on every run, whichever buffers the pool hands out, and per call is the chain's
// time over twelve, the source's copy of one frame spread over them.

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "frameserver/graph/video_only_clip.h"
#include "frameserver/script/script_syntax.h"
#include "frameserver/script/session.h"
#include "plugin/avs25/registry.h"

namespace om::bench {
namespace {

constexpr int chainLength = 12;
// The smaller size keeps the benchmarks in the smoke run, which leaves out the large ones.
constexpr PlaneSize chainSizes[] = {{"1920x1080", 1920, 1080}, {"360x288", 360, 288}};

class PictureSource : public server::VideoOnlyClip {
public:
    PictureSource(server::Environment& env, PlaneSize size) : picture_(makeFrame(env, size, Content::Smooth))
    {
        vi_ = yv12Info(size.width, size.height, 1 << 30);
    }
    PVideoFrame GetFrame(int, IScriptEnvironment* env) override
    {
        PVideoFrame f = server::newFrameToOverwrite(env, vi_);
        for (int id : {PLANAR_Y, PLANAR_U, PLANAR_V})
            env->BitBlt(f->GetWritePtr(id), f->GetPitch(id), picture_->GetReadPtr(id), picture_->GetPitch(id),
                        picture_->GetRowSize(id), picture_->GetHeight(id));
        return f;
    }

private:
    PVideoFrame picture_;
};

AVSValue pictureSource(AVSValue args, void*, IScriptEnvironment* env)
{
    const PlaneSize size{"", args[0].AsInt(), args[1].AsInt()};
    return AVSValue(PClip(new PictureSource(*static_cast<server::Environment*>(env), size)));
}

// call: the filter call after the dot, with `s` standing for the source clip.
void registerChain(const std::string& name, const std::string& call)
{
    registerAtSizes("chain/" + name, chainSizes, [call](benchmark::State& state, PlaneSize size) {
        server::Session session;
        registerFilters(&session.env());
        session.env().addHostFunction("PictureSource", "ii", &pictureSource, nullptr);
        std::string text =
            "s = PictureSource(" + std::to_string(size.width) + ", " + std::to_string(size.height) + ")\ns";
        for (int k = 0; k < chainLength; ++k) text += "." + call;
        try {
            const PClip clip = session.evaluate(server::parseScript(text + "\n", "chain.om")).AsClip();
            const std::uint64_t copiesBefore = session.env().framesCopied();
            int n = 0;
            for (auto _ : state) {
                const PVideoFrame f = clip->GetFrame(n++, &session.env());
                benchmark::DoNotOptimize(f->GetReadPtr(PLANAR_Y));
            }
            state.counters["copies/frame"] =
                static_cast<double>(session.env().framesCopied() - copiesBefore) / static_cast<double>(n);
            setSampleRate(state, chainLength * size.samples());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    });
}

const bool chainsRegistered = [] {
    const std::string left = "U=2, V=2";
    registerChain("invert", "om_invert(" + left + ")");
    registerChain("binarize", "om_binarize(threshold=128, " + left + ")");
    registerChain("logic-and", "om_logic(s, mode=\"and\", " + left + ")");
    registerChain("lut", "om_lut(expr=\"x x * 255 / 3 +\", " + left + ")");
    registerChain("expand", "om_expand(" + left + ")");
    return true;
}();

const bool chainsCompared = [] {
    const std::string per = ", 12 in a chain through ombrel, per call";
    // The peer column is the filter's kernel alone on a luma plane.
    const auto row = [&](const std::string& filter, const std::string& name, const std::string& kernel) {
        compare({filter + per, "chain/" + name, kernel, "copy/plane", 0, 0, chainLength});
    };
    row("om_invert", "invert", "invert/kernel/plain");
    row("om_binarize", "binarize", "binarize/kernel/plain");
    row("om_logic and", "logic-and", "logic/and/all");
    row("om_lut", "lut", "lut/kernel/plain");
    row("om_expand", "expand", "expand/square/all");
    return true;
}();

} // namespace
} // namespace om::bench
