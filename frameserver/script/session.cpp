/*
 * Runs scripts through a ScriptEvaluator and holds what must outlast a single run. evaluate sets
 * the script's folder and empties the slider list; built-ins then reach back into the session
 * through its BuiltinContext and SliderHost sides to resolve paths, open sources and declare
 * sliders. Readers are kept under their resolved path, so a second graph of the same script gets
 * the readers the first one opened. Arguments and the call memo are handed over when an evaluation
 * starts, so they must be set before it.
 */
#include "frameserver/script/session.h"

#include <climits>
#include <cstdlib>

#include "base/debug_log.h"
#include "frameserver/env/errors.h"
#include "frameserver/sources/video_readers.h"
#include "frameserver/sources/y4m_source.h"

namespace om::server {

// The functions are registered with this object's address, which their calls use later, so a
// session must stay where it was built.
Session::Session(int pipeWindow) : pipeWindow_(pipeWindow)
{
    registerBuiltins(env_, *this);
    registerSlider(env_, *this);
}

// Plugins stay loaded: the clips they made may outlive the session's own members.
Session::~Session() = default;

void Session::loadPlugin(const std::string& path)
{
    char resolved[PATH_MAX];
    const std::string key = realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    if (pluginFiles_.count(key)) return;
    // The program shows or holds back the plugin's information itself, so it asks for all
    // of it (a plugin writes it only when asked).
    setenv(om::informationVariable, "1", 1);
    // dlopen searches the library path for a bare name; a file here is meant.
    const std::string file = key.find('/') == std::string::npos ? "./" + key : key;
    // The qualified name is needed: inside the class, plain loadPlugin means this method. The key
    // is recorded only after loading succeeds, so a plugin that failed can be tried again.
    plugins_.push_back(om::server::loadPlugin(file, &env_, pluginInterface_));
    pluginFiles_.insert(key);
}

AVSValue Session::evaluate(const Script& script, std::map<std::string, AVSValue>* variables)
{
    sliders_.clear();
    const std::size_t slash = script.path.rfind('/');
    // "a/b.avs" gives "a/" and a bare "b.avs" gives "", so resolvePath can simply put it in front
    // of a name.
    scriptDirectory_ = slash == std::string::npos ? "" : script.path.substr(0, slash + 1);
    const std::string key = script.path + '\0' + script.text;
    // Must be asked before cachePlaces_[key] below, which creates the entry and would make a first
    // evaluation look like a copy.
    const bool copy = cachePlaces_.count(key) != 0;
    ScriptEvaluator evaluator(env_, cachePlaces_[key], copy);
    evaluator.setProperties(&properties_);
    evaluator.setArguments(arguments_);
    evaluator.holdBackDiagnostics(!verbose_);
    if (memo_) {
        memo_->beginEvaluation();
        evaluator.setCallMemo(memo_);
    }
    try {
        AVSValue result = evaluator.run(script);
        // Filled only on success; when the script throws, the caller's map is left as it was.
        if (variables) *variables = evaluator.variables();
        return result;
    } catch (...) {
        // Only a failed first evaluation drops its entry; a failed copy leaves what the first one
        // set up.
        if (!copy) cachePlaces_.erase(key); // the next evaluation learns afresh
        throw;
    }
}

const AVSValue* Session::argument(const std::string& name) const
{
    const auto it = arguments_.find(name);
    return it == arguments_.end() ? nullptr : &it->second;
}

// Repeating a declaration exactly is allowed and keeps one entry, in the place of the first.
void Session::declareSlider(const SliderDecl& slider)
{
    for (const SliderDecl& s : sliders_)
        if (s.name == slider.name && (s.min != slider.min || s.max != slider.max || s.initial != slider.initial ||
                                      s.step != slider.step || s.integer != slider.integer))
            throw ParameterError("name", "Slider: \"" + slider.name +
                                             "\" is declared again with another default, range or step");
        else if (s.name == slider.name)
            return;
    sliders_.push_back(slider);
}

void Session::setPipeWindow(int frames)
{
    pipeWindow_ = frames;
    for (auto& [key, reader] : readers_) reader->setPipeWindow(frames);
}

bool Session::readsPipe() const
{
    for (const auto& [key, reader] : readers_)
        if (reader->isPipe()) return true;
    return false;
}

void Session::limitVideos(const ReaderLimits& limits)
{
    for (auto& [key, video] : videos_) video->setLimits(limits);
}

std::int64_t Session::videoMemory(const ReaderLimits& limits) const
{
    // The FFmpeg libraries' own code and tables, once they decode: measured 10 MB.
    std::int64_t total = videos_.empty() ? 0 : std::int64_t{12} << 20;
    for (const auto& [key, video] : videos_) total += video->memoryAt(limits);
    return total;
}

std::int64_t Session::clipFrameBytes(const Script& script) const
{
    // Uses the same key as evaluate, and find rather than [], since a new empty entry would make
    // the next evaluation count as a copy.
    const auto it = cachePlaces_.find(script.path + '\0' + script.text);
    std::int64_t bytes = 0;
    if (it != cachePlaces_.end())
        for (const auto& place : it->second) bytes += place->frameBytes;
    return bytes;
}

void Session::setArguments(std::map<std::string, AVSValue> arguments)
{
    arguments_ = std::move(arguments);
    // The set holds addresses into arguments_, so it is rebuilt whenever the map is replaced.
    argumentStrings_.clear();
    for (const auto& [name, value] : arguments_)
        if (value.IsString()) argumentStrings_.insert(value.AsString());
}

std::string Session::resolvePath(const char* path)
{
    // Compares addresses, not text: a path that came from an argument stays as the user gave it,
    // while the same words written in the script are still taken from the script's folder.
    if (!*path || path[0] == '/' || argumentStrings_.count(path)) return path;
    return scriptDirectory_ + path;
}

std::shared_ptr<Y4MReader> Session::openY4M(const std::string& path, const std::string& name)
{
    char resolved[PATH_MAX];
    // "-" is never resolved as a file name. Where realpath fails, the path as given is the key.
    const std::string key = path == "-" ? path : realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    auto it = readers_.find(key);
    // Sharing matters most for a pipe, whose bytes can be read only once.
    if (it != readers_.end()) return it->second;
    auto reader = Y4MReader::open(path, name, pipeWindow_);
    readers_.emplace(key, reader);
    return reader;
}

std::shared_ptr<VideoReaders> Session::openVideo(const std::string& path, const std::string& name,
                                             const VideoFileOptions& options)
{
    char resolved[PATH_MAX];
    const std::string file = realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    // Options that change the reader are part of the key: converting with 4 threads adds "c4",
    // without converting "4". The zero bytes keep neighbouring parts from running together.
    const std::string key = file + '\0' + (options.convert ? "c" : "") + std::to_string(options.decoderThreads) +
                            '\0' + options.protocols + '\0' + (options.playlist ? "p" : "");
    auto it = videos_.find(key);
    if (it != videos_.end()) return it->second;
    VideoFileOptions o = options;
    o.cacheFrames = pipeWindow_;
    auto video = VideoReaders::open(path, name, o, frugal_);
    videos_.emplace(key, video);
    return video;
}

} // namespace om::server
