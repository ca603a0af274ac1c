#pragma once
// The command line of ombrel.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace om::cli {

// A command line that does not make sense; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string command; // render, info, bench, stats, functions; empty with only --help or --version
    std::string script;
    std::string output;                 // render -o
    std::optional<int> firstFrame;      // render and stats --frames A-B
    std::optional<int> lastFrame;
    std::optional<int> frameCount;      // bench --frames N
    std::optional<int> frame;           // render --frame N (PNG)
    int plane = -1;                     // render and stats --plane Y|U|V
    std::string csv;                    // stats --csv FILE (- for standard output)
    std::string plot;                   // stats --plot FILE.png
    int plotWidth = 960, plotHeight = 540; // stats --plot-size WxH
    std::optional<int> plotFrame;       // stats --plot-frame N
    std::optional<int> threads;
    std::optional<std::int64_t> maxMemory; // render, bench --max-memory SIZE, in bytes
    std::string maxMemoryText;            // as given
    bool progress = false;
    bool help = false;
    bool version = false;
};

// Throws UsageError.
Options parseOptions(int argc, char** argv);

// The help text of a command, or of the program when command is empty.
std::string helpText(const std::string& command);

} // namespace om::cli
