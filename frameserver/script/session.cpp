#include "frameserver/script/session.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "base/debug_log.h"
#include "frameserver/sources/video_readers.h"
#include "frameserver/sources/y4m_source.h"

namespace om::server {

Session::Session(int pipeWindow) : pipeWindow_(pipeWindow)
{
    registerBuiltins(env_, *this);
    for (const FunctionEntry& f : env_.functions()) hostFunctions_.insert(f.name);
}

// Plugins stay loaded: the clips they made may outlive the session's own members.
Session::~Session() = default;

std::string Session::defaultPluginPath()
{
    constexpr const char* file = "om_ombrel.so";
    auto exists = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    };
    auto isFolder = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    if (const char* list = std::getenv("OMBREL_PLUGIN_PATH"); list && *list) {
        std::string entries(list);
        for (std::size_t start = 0; start <= entries.size();) {
            std::size_t end = entries.find(':', start);
            if (end == std::string::npos) end = entries.size();
            const std::string entry = entries.substr(start, end - start);
            start = end + 1;
            if (entry.empty()) continue;
            const std::string candidate = isFolder(entry) ? entry + "/" + file : entry;
            if (exists(candidate)) return candidate;
        }
    }
    const std::string beside = executableDirectory() + "/" + file;
    if (exists(beside)) return beside;
    const std::string installed = executableDirectory() + "/../lib/ombrel/" + file;
    if (exists(installed)) return installed;
    return beside;
}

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
    plugins_.push_back(om::server::loadPlugin(file, &env_, pluginInterface_));
    pluginFiles_.insert(key);
}

AVSValue Session::evaluate(const Script& script)
{
    const std::size_t slash = script.path.rfind('/');
    scriptDirectory_ = slash == std::string::npos ? "" : script.path.substr(0, slash + 1);
    const std::string key = script.path + '\0' + script.text;
    const bool copy = cachePlaces_.count(key) != 0;
    ScriptEvaluator evaluator(env_, cachePlaces_[key], copy);
    evaluator.setProperties(&properties_);
    evaluator.setArguments(arguments_);
    if (!verbose_) evaluator.holdBackDiagnostics(&hostFunctions_);
    try {
        return evaluator.run(script);
    } catch (...) {
        if (!copy) cachePlaces_.erase(key); // the next evaluation learns afresh
        throw;
    }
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

std::size_t Session::clipsMade(const Script& script) const
{
    const auto it = cachePlaces_.find(script.path + '\0' + script.text);
    return it == cachePlaces_.end() ? 0 : it->second.size();
}

void Session::setArguments(std::map<std::string, AVSValue> arguments)
{
    arguments_ = std::move(arguments);
    argumentStrings_.clear();
    for (const auto& [name, value] : arguments_)
        if (value.IsString()) argumentStrings_.insert(value.AsString());
}

std::string Session::resolvePath(const char* path)
{
    if (!*path || path[0] == '/' || argumentStrings_.count(path)) return path;
    return scriptDirectory_ + path;
}

std::shared_ptr<Y4MReader> Session::openY4M(const std::string& path, const std::string& name)
{
    char resolved[PATH_MAX];
    const std::string key = path == "-" ? path : realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    auto it = readers_.find(key);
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
