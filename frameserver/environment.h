#pragma once
// The host side of the plugin interface: the function table, frames from a pool,
// processor flags from cpuid, errors as exceptions.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frameserver/frame_pool.h"
#include "frameserver/param_string.h"
#include "host/environment.h"

namespace om::host {

struct FunctionEntry {
    std::string name;
    std::string params;
    ApplyFunc apply = nullptr;
    void* userData = nullptr;
    std::vector<ParamDecl> declared;
};

class Environment : public IScriptEnvironment {
public:
    Environment();

    int GetCPUFlags() override;
    void AddFunction(const char* name, const char* params, ApplyFunc apply, void* userData) override;
    [[noreturn]] void ThrowError(const char* format, ...) override;
    PVideoFrame NewVideoFrame(const VideoInfo& vi, int align = 16) override;
    bool MakeWritable(PVideoFrame* frame) override;

    // Tests make the host report other processor features.
    void overrideCpuFlags(std::optional<int> flags) { cpuOverride_ = flags; }

    // Functions in the order they were added; a name added again replaces the entry.
    const std::vector<FunctionEntry>& functions() const { return functions_; }
    const FunctionEntry* find(std::string_view name) const;

    // Calls a function with arguments matched against its parameter string.
    // Throws ArgumentError for arguments that do not fit, HostError from the function.
    AVSValue call(std::string_view name, const std::vector<AVSValue>& positional,
                  const std::vector<std::pair<std::string, AVSValue>>& named = {});

    const std::shared_ptr<FramePool>& pool() const { return pool_; }

    // When on, NewVideoFrame fills the planes the current FillRule names (all of them
    // when none is in force) with luma 0 and chroma 128, so that what a filter leaves
    // unwritten is the same on every run and with any number of threads. Off by
    // default: tests see the pool's frames as they are.
    void setFillNewFrames(bool on) { fillNewFrames_ = on; }
    // A frame for code that writes every sample itself: never filled.
    PVideoFrame newFrameToOverwrite(const VideoInfo& vi) { return pool_->newFrame(vi); }

    // How many times MakeWritable had to copy a shared frame.
    std::uint64_t framesCopied() const { return copies_.load(std::memory_order_relaxed); }

private:
    std::vector<FunctionEntry> functions_;
    std::shared_ptr<FramePool> pool_;
    std::optional<int> cpuOverride_;
    int cpuFlags_;
    std::atomic<std::uint64_t> copies_{0};
    bool fillNewFrames_ = false;
};

// A new frame for a source that writes every sample: unfilled when env is ours.
PVideoFrame newFrameToOverwrite(IScriptEnvironment* env, const VideoInfo& vi);

} // namespace om::host
