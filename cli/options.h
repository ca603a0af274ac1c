#pragma once
// The command line of ombrel.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frameserver/env/plugin_loader.h"

namespace om::cli {

// A command line that does not make sense; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string command; // render, info, bench, stats, functions, preview; empty with only --help or --version
    std::string script;
    std::string output;                 // render -o
    std::optional<int> firstFrame;      // render, bench and stats --frames A-B, A- or N
    std::optional<int> lastFrame;       // unset with A-: to the end
    std::string framesText;             // --frames as given, for messages
    std::optional<int> frame;           // render --frame N (PNG)
    std::string clip;                   // render --clip NAME: a variable's clip instead of the script's value
    int port = 0;                       // preview --port N; 0: any free port
    int plane = -1;                     // render and stats --plane Y|U|V
    std::string csv;                    // stats --csv FILE (- for standard output)
    std::string plot;                   // stats --plot FILE.png
    int plotWidth = 960, plotHeight = 540; // stats --plot-size WxH
    std::optional<int> plotFrame;       // stats --plot-frame N
    std::optional<int> threads;
    std::optional<std::int64_t> maxMemory; // render, bench --max-memory SIZE, in bytes
    std::string maxMemoryText;            // as given
    bool progress = false;
    bool verbose = false;               // the plugin's information messages too
    // --plugin-interface: "2.5" or "c"; empty: the C interface where the library has
    // its entry point, else the 2.5 one.
    std::string pluginInterface;
    std::vector<std::pair<std::string, std::string>> arguments; // --arg name=value, in order
    std::string function;               // functions NAME
    bool help = false;
    bool version = false;
};

// The plugin's entry point --plugin-interface asks for; the C one where the plugin has it by default.
server::PluginInterface pluginInterfaceOf(const Options& o);

// Throws UsageError.
Options parseOptions(int argc, char** argv);

// Where render writes: by the output's name.
enum class OutputKind { Y4M, Raw, Png, Unknown };
OutputKind outputKind(const std::string& output);

// The help text of a command, or of the program when command is empty.
std::string helpText(const std::string& command);

} // namespace om::cli
