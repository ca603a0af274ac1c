#pragma once
// The host side of the plugin interface: every slot of the environment, the function
// table, frames from a pool, processor flags from cpuid, errors as AvisynthError with
// their text in the environment's string store.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frameserver/env/frame_pool.h"
#include "frameserver/env/param_string.h"
#include "frameserver/env/string_store.h"
#include "host/environment.h"

namespace om::server {

// What the host knows of one of its own functions beyond its parameters.
struct HostFunctionTraits {
    // Its clips only hand on another clip's frames, so they need no cache of their own.
    bool forwardsFrames = false;
};

struct FunctionEntry {
    std::string name;
    std::string params;
    ApplyFunc apply = nullptr;
    void* userData = nullptr;
    std::vector<ParamDecl> declared;
    bool host = false; // one of the host's own, not a plugin's
    HostFunctionTraits traits;
};

// The version of the interface this host offers to CheckVersion.
inline constexpr int hostInterfaceVersion = 3;

class Environment : public IScriptEnvironment {
public:
    Environment();
    // Runs the AtExit functions (last registered first), then frees variables and frames.
    ~Environment() override;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    int OM_CC GetCPUFlags() override;
    char* OM_CC SaveString(const char* s, int length = -1) override;
    char* OM_CDECL Sprintf(const char* format, ...) override;
    char* OM_CC VSprintf(const char* format, void* val) override;
    [[noreturn]] void OM_CDECL ThrowError(const char* format, ...) override;
    void OM_CC AddFunction(const char* name, const char* params, ApplyFunc apply, void* userData) override;
    bool OM_CC FunctionExists(const char* name) override;
    AVSValue OM_CC Invoke(const char* name, const AVSValue args, const char* const* argNames = nullptr) override;
    AVSValue OM_CC GetVar(const char* name) override;
    bool OM_CC SetVar(const char* name, const AVSValue& val) override;
    bool OM_CC SetGlobalVar(const char* name, const AVSValue& val) override;
    void OM_CC PushContext(int level = 0) override;
    void OM_CC PopContext() override;
    PVideoFrame OM_CC NewVideoFrame(const VideoInfo& vi, int align = FRAME_ALIGN) override;
    bool OM_CC MakeWritable(PVideoFrame* frame) override;
    void OM_CC BitBlt(BYTE* dstp, int dstPitch, const BYTE* srcp, int srcPitch, int rowSize, int height) override;
    void OM_CC AtExit(ShutdownFunc function, void* userData) override;
    void OM_CC CheckVersion(int version = AVISYNTH_INTERFACE_VERSION) override;
    PVideoFrame OM_CC Subframe(PVideoFrame src, int relOffset, int newPitch, int newRowSize, int newHeight) override;
    int OM_CC SetMemoryMax(int megabytes) override;
    int OM_CC SetWorkingDir(const char* directory) override;
    void* OM_CC ManageCache(int key, void* data) override;
    bool OM_CC PlanarChromaAlignment(PlanarChromaAlignmentMode key) override;
    PVideoFrame OM_CC SubframePlanar(PVideoFrame src, int relOffset, int newPitch, int newRowSize, int newHeight,
                                     int relOffsetU, int relOffsetV, int newPitchUV) override;
    void OM_CC DeleteScriptEnvironment() override;
    void OM_CC ApplyMessage(PVideoFrame* frame, const VideoInfo& vi, const char* message, int size, int textcolor,
                            int halocolor, int bgcolor) override;
    const void* OM_CC GetAVSLinkage() override;
    AVSValue OM_CC GetVarDef(const char* name, const AVSValue& def = AVSValue()) override;

    // A function of the host itself; a plugin adding the same name replaces it.
    void addHostFunction(const char* name, const char* params, ApplyFunc apply, void* userData,
                         HostFunctionTraits traits = {});

    // Tests make the host report other processor features.
    void overrideCpuFlags(std::optional<int> flags) { cpuOverride_ = flags; }

    // Functions in the order they were added; a name added again replaces the entry.
    const std::vector<FunctionEntry>& functions() const { return functions_; }
    const FunctionEntry* find(std::string_view name) const;

    // Calls a function with arguments matched against its parameter string.
    // Throws ArgumentError for arguments that do not fit, AvisynthError from the function.
    AVSValue call(std::string_view name, const std::vector<AVSValue>& positional,
                  const std::vector<std::pair<std::string, AVSValue>>& named = {});

    const std::shared_ptr<FramePool>& pool() const { return pool_; }
    StringStore& strings() { return strings_; }

    // A frame for code that writes every sample itself, without NewVideoFrame's checks.
    PVideoFrame newFrameToOverwrite(const VideoInfo& vi) { return pool_->newFrame(vi); }

    // How many times MakeWritable had to copy a shared frame.
    std::uint64_t framesCopied() const { return copies_.load(std::memory_order_relaxed); }

private:
    [[noreturn]] void fail(const std::string& message);
    void add(FunctionEntry e);
    void checkView(const VideoFrame& src, int offset, int pitch, int rowSize, int height);

    // Declared first, destroyed last: frames held by variables go back before it goes.
    std::shared_ptr<FramePool> pool_;
    StringStore strings_;
    std::vector<FunctionEntry> functions_;
    std::optional<int> cpuOverride_;
    int cpuFlags_;
    std::atomic<std::uint64_t> copies_{0};

    std::mutex variablesMutex_;
    std::map<std::string, AVSValue, std::less<>> globals_;
    std::vector<std::map<std::string, AVSValue, std::less<>>> contexts_; // innermost last
    std::vector<std::pair<ShutdownFunc, void*>> atExit_;
    int memoryMax_ = 1024;
    bool chromaAligned_ = true;
};

// A new frame for a source that writes every sample: unfilled when env is ours.
PVideoFrame newFrameToOverwrite(IScriptEnvironment* env, const VideoInfo& vi);

} // namespace om::server
