#pragma once
// What `ombrel preview` shows: the script named on the command line, evaluated for the
// slider values a page asks for, one frame at a time, as the PNG `ombrel render` writes.
// Safe to call from several server threads: one request is served at a time.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cli/frame_stats.h"
#include "frameserver/env/plugin_loader.h"
#include "frameserver/script/session.h"

namespace om::cli {

struct PreviewRequest {
    std::string clip; // a variable of the script; empty for the script's value
    int frame = 0;
    int plane = -1;   // -1: RGB; 0: the luma alone, in grey
    std::map<std::string, std::string> values; // slider name -> its value as --arg text
};

struct PreviewPicture {
    std::vector<std::uint8_t> png;
    Histogram histogram{}; // of the luma
    FrameStats stats;
};

// A request the page made that cannot be served (a script error, a frame that fails,
// a value that is not a number); the message is shown on the page.
class PreviewError : public std::runtime_error {
public:
    PreviewError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

class PreviewEngine {
public:
    // Loads the plugin and evaluates the script once; throws std::runtime_error
    // (the script's error) when it cannot.
    PreviewEngine(std::string scriptPath, std::vector<std::pair<std::string, std::string>> arguments, bool verbose,
                  server::PluginInterface interface = server::PluginInterface::Preferred);

    // The script's sliders and clips as JSON, after reading the file again when it
    // changed. A script that no longer evaluates keeps the last good one and adds its
    // error.
    std::string stateJson();

    // Throws PreviewError.
    std::shared_ptr<const PreviewPicture> picture(const PreviewRequest& request);

private:
    struct Graph {
        AVSValue result;
        std::map<std::string, AVSValue> variables;
    };
    void reloadIfChanged();
    Graph evaluate(const server::Script& script, const std::map<std::string, std::string>& values);
    const Graph& graphFor(const std::map<std::string, std::string>& values);

    std::mutex mutex_;
    std::string path_;
    std::vector<std::pair<std::string, std::string>> arguments_; // the command line's -a, in order
    std::unique_ptr<server::Session> session_;
    server::CallMemo memo_;      // after session_: its clips go before the session's environment
    std::string seenText_;       // the file as last read, good or not
    server::Script script_;      // the last script that evaluated
    std::vector<server::SliderDecl> sliders_;
    Graph defaults_;             // script_ with the sliders at their first values
    std::string error_;          // why the file as it is now does not evaluate
    int revision_ = 0;           // counts the scripts that evaluated
    // Recent graphs (by their slider values) and pictures, most recent first: moving a
    // slider back, or a frame already seen, is served without rendering again.
    std::list<std::pair<std::string, Graph>> graphs_;
    std::list<std::pair<std::string, std::shared_ptr<const PreviewPicture>>> pictures_;
};

// s as a JSON string, quotes included.
std::string jsonString(const std::string& s);

} // namespace om::cli
