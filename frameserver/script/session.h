#pragma once
// One run of the host program: the environment with its function table (built-ins
// and plugins), the Y4M readers its scripts opened, and script evaluation.
//
// Evaluating the same script again builds a second, independent filter graph over
// the same readers: that is how frames are rendered on several threads.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frameserver/script/builtins.h"
#include "frameserver/sources/video_readers.h"
#include "frameserver/env/environment.h"
#include "frameserver/env/plugin_loader.h"
#include "frameserver/script/script_evaluator.h"
#include "frameserver/script/script_syntax.h"
#include "frameserver/script/slider.h"

namespace om::server {

class Session : public BuiltinContext, public SliderHost {
public:
    // pipeWindow: how many recent frames a pipe keeps (see Y4MReader).
    explicit Session(int pipeWindow = 8);
    ~Session() override;

    Environment& env() { return env_; }

    // Loads a plugin once, through its entry point of the session's plugin interface;
    // loading the same file again does nothing. Throws std::runtime_error.
    void loadPlugin(const std::string& path) override;
    // The interface plugins loaded from now on are hosted on (the 2.5 one by default).
    void setPluginInterface(PluginInterface interface) { pluginInterface_ = interface; }
    bool filtersTakeEveryFormat() const override { return pluginInterface_ == PluginInterface::C; }
    const std::vector<LoadedPlugin>& plugins() const { return plugins_; }

    // A new graph for the script; paths in it are relative to its folder. Throws ScriptError.
    // The graphs of one script (the same path and text) share what their caches learn.
    // variables: where to put the script's variables as its last line left them.
    AVSValue evaluate(const Script& script, std::map<std::string, AVSValue>* variables = nullptr);

    // How many recent frames pipes keep, from now on (for fewer threads than planned).
    void setPipeWindow(int frames);
    bool readsPipe() const;
    // The video files' readers: how many may decode at once and what they keep, for
    // the render to come; and the memory they take at most under such limits.
    void limitVideos(const ReaderLimits& limits);
    // Video files opened from now on start with one decoder thread, so that opening
    // them stays small until limitVideos says what fits.
    void openVideosFrugally() { frugal_ = true; }
    std::int64_t videoMemory(const ReaderLimits& limits) const;
    std::size_t videoFiles() const { return videos_.size(); }
    // One frame of each clip one evaluation of the script made, in bytes, added up (0
    // before the first): clips at different formats weigh what their frames weigh.
    std::int64_t clipFrameBytes(const Script& script) const;

    std::string resolvePath(const char* path) override;
    std::shared_ptr<Y4MReader> openY4M(const std::string& path, const std::string& name) override;
    std::shared_ptr<VideoReaders> openVideo(const std::string& path, const std::string& name,
                                         const VideoFileOptions& options) override;
    PropertyTable& properties() override { return properties_; }
    // The properties of a clip the script gave (its first source's, see ClipProperties).
    ClipProperties propertiesOf(const PClip& clip) const { return properties_.get(clip); }
    // Off: the plugins' diagnostics are shown only for a call that fails (see
    // ScriptEvaluator::holdBackDiagnostics). On by default.
    void setVerbose(bool on) { verbose_ = on; }
    // Variables set before the script runs (--arg).
    void setArguments(std::map<std::string, AVSValue> arguments);
    const AVSValue* argument(const std::string& name) const override;
    // The sliders the last evaluation declared, in the script's order.
    const std::vector<SliderDecl>& sliders() const { return sliders_; }
    void declareSlider(const SliderDecl& slider) override;
    // Evaluations from now on reuse the clips of earlier ones where a call and its
    // arguments are the same (see CallMemo); for one thread's graphs only. Off by default.
    void setCallMemo(CallMemo* memo) { memo_ = memo; }

private:
    Environment env_;
    int pipeWindow_;
    std::vector<LoadedPlugin> plugins_;
    PluginInterface pluginInterface_ = PluginInterface::Cpp25;
    std::set<std::string> pluginFiles_;
    std::map<std::string, std::shared_ptr<Y4MReader>> readers_;
    std::map<std::string, std::shared_ptr<VideoReaders>> videos_;
    PropertyTable properties_;
    std::map<std::string, AVSValue> arguments_;
    std::set<const char*> argumentStrings_; // the arguments' texts, as stored
    std::vector<SliderDecl> sliders_;
    CallMemo* memo_ = nullptr;
    bool verbose_ = true;
    std::string scriptDirectory_;
    bool frugal_ = false;
    std::map<std::string, ScriptEvaluator::CachePlaces> cachePlaces_; // by path and text
};

} // namespace om::server
