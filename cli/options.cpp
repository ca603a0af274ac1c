/*
 * Turns the command line into an Options value and refuses with a UsageError what does not fit.
 * parseOptions settles the command first, since the options allowed depend on it, then walks the
 * remaining arguments once, and last checks the combinations that can be judged only when all are
 * known. The helpers before it each check one kind of text, such as a number or a frame range. No
 * script or output file is opened here; the output format is told by the name alone. helpText
 * states the options and some limits in words, so a change to either belongs there too.
 */
#include "cli/options.h"

#include "cli/memory_budget.h"

#include <charconv>
#include <cctype>
#include <cstring>
#include <vector>

#include "cli/stats_plot.h"

namespace om::cli {

namespace {

// main compares the command with the other names and hands whatever is left to functionsCommand,
// so a command added here without its own branch in main would run functions.
constexpr const char* commands[] = {"render", "info", "bench", "stats", "functions", "preview"};

bool isCommand(const std::string& s)
{
    for (const char* c : commands)
        if (s == c) return true;
    return false;
}

// The whole text must be the number: from_chars skips no blanks and takes no plus sign, and the
// end check refuses trailing characters, so " 12", "+12" and "12x" all fail. A value too large for
// int fails too. A minus sign does parse, so "-3" gets as far as the test against min.
int number(const std::string& option, const std::string& text, int min)
{
    int v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError(option + " expects a whole number, got \"" + text + "\"");
    if (v < min) throw UsageError(option + " must be at least " + std::to_string(min) + ", got " + text);
    return v;
}

bool endsWith(const std::string& s, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    // The name must be longer than the suffix, so a bare ".png" does not count as a PNG file.
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

bool isIdentifier(const std::string& s)
{
    // The cast matters where char is signed: isalpha and isalnum are undefined for negative values
    // other than EOF, which bytes beyond ASCII would give.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// A-B, A- (to the end) or N (that frame alone).
void parseFrames(Options& o, const std::string& v)
{
    const std::string form = "--frames expects A-B, A- (to the end) or N (one frame), such as 0-99, got \"" + v + "\"";
    if (v.empty()) throw UsageError(form);
    // The first dash splits the range. In "5--9" the end is therefore "-9", which the minimum of 0
    // refuses.
    const std::size_t dash = v.find('-');
    if (dash == 0) throw UsageError(form);
    // Replaces number's message by the one that shows all the accepted forms, since a bad part
    // usually means a mistyped range.
    auto part = [&](const std::string& text) {
        try {
            return number("--frames", text, 0);
        } catch (const UsageError&) {
            throw UsageError(form);
        }
    };
    o.framesText = v;
    if (dash == std::string::npos) {
        // A single number is a range of one frame: "7" sets both ends to 7.
        o.firstFrame = o.lastFrame = part(v);
        return;
    }
    o.firstFrame = part(v.substr(0, dash));
    // Options may be repeated and the later one wins. Without the reset, "--frames 0-9 --frames
    // 20-" would keep 9 as the end of the open range.
    o.lastFrame.reset();
    if (dash + 1 == v.size()) return;
    o.lastFrame = part(v.substr(dash + 1));
    // Equal ends pass, so "5-5" means the same as "5".
    if (*o.lastFrame < *o.firstFrame) throw UsageError("--frames " + v + " ends before it starts");
}

// Splits at the first x, so "960x540" gives 960 and 540, while "960x540x2" fails because "540x2"
// is not a number. The lower limits differ for width and height and are checked by number; the
// upper limit is one for both sides.
void plotSize(const std::string& v, Options& o)
{
    const std::size_t x = v.find('x');
    if (x == std::string::npos) throw UsageError("--plot-size expects WIDTHxHEIGHT, such as 960x540, got \"" + v + "\"");
    o.plotWidth = number("--plot-size", v.substr(0, x), minPlotWidth);
    o.plotHeight = number("--plot-size", v.substr(x + 1), minPlotHeight);
    if (o.plotWidth > maxPlotSide || o.plotHeight > maxPlotSide)
        throw UsageError("--plot-size " + v + " is too large (at most " + std::to_string(maxPlotSide) + " on a side)");
}

} // namespace

// The suffixes are compared as written, so "OUT.PNG" is Unknown, which parseOptions refuses for
// render.
OutputKind outputKind(const std::string& output)
{
    if (output == "-" || endsWith(output, ".y4m")) return OutputKind::Y4M;
    if (endsWith(output, ".yuv")) return OutputKind::Raw;
    if (endsWith(output, ".png")) return OutputKind::Png;
    return OutputKind::Unknown;
}

Options parseOptions(int argc, char** argv)
{
    Options o;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t i = 0;
    // A command is recognised only as the first argument. When that begins with a dash the command
    // stays empty, which suits --help and --version but fails further down for anything else.
    if (i < args.size() && !args[i].empty() && args[i][0] != '-') {
        o.command = args[i++];
        // "help render" becomes the same as "render --help", and "help" alone leaves the command
        // empty for the general text. The name after help still has to pass the check below.
        if (o.command == "help") {
            o.help = true;
            o.command = i < args.size() ? args[i++] : "";
        }
        if (!o.command.empty() && !isCommand(o.command))
            throw UsageError("unknown command \"" + o.command + "\"; the commands are render, info, bench, stats, functions and preview");
    }
    bool onlyArguments = false;
    for (; i < args.size(); ++i) {
        std::string a = args[i];
        // Plain arguments are the script, or the function's name for functions. A lone "-" counts
        // as plain so that it gets the message about Y4MSource instead of "unknown option".
        if (onlyArguments || a == "-" || a.empty() || a[0] != '-') {
            if (o.command == "functions") {
                if (!o.function.empty()) throw UsageError("one function at a time: \"" + o.function + "\" and \"" + a + "\"");
                o.function = a;
                continue;
            }
            if (!o.script.empty()) throw UsageError("one script at a time: \"" + o.script + "\" and \"" + a + "\"");
            if (a == "-") throw UsageError("the script must be a file (\"-\" reads video in a script: Y4MSource(\"-\"))");
            o.script = a;
            continue;
        }
        if (a == "--") {
            // From here on even names that begin with a dash are plain arguments, so a script
            // called "-x.om" can be given after "--".
            onlyArguments = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        // Only long options take the form --name=value, cut at the first equals sign:
        // "--arg=th=20" becomes --arg with the value "th=20". A short option has its value in the
        // next argument.
        const std::size_t eq = a.find('=');
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasValue = true;
        }
        // Returns the value attached with an equals sign, or else the next argument, moving i on
        // so that the loop does not meet it again. The next argument is taken even when it begins
        // with a dash, which is what makes "-o -" work.
        auto take = [&]() -> std::string {
            if (hasValue) return value;
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        // Refuses an option the command does not have. It runs before take in the branches below,
        // so a misplaced option is reported as such and not as one lacking a value.
        auto only = [&](std::initializer_list<const char*> allowed) {
            for (const char* c : allowed)
                if (o.command == c) return;
            throw UsageError(a + " is not an option of " + (o.command.empty() ? "ombrel without a command" : o.command) +
                             " (see ombrel " + (o.command.empty() ? "" : o.command + " ") + "--help)");
        };
        if (a == "-h" || a == "--help") {
            // Parsing goes on after --help and --version, so an unknown option later on the line
            // is still an error.
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "-o" || a == "--output") {
            only({"render"});
            o.output = take();
            if (o.output.empty()) throw UsageError(a + " needs a file name, or - for standard output");
        } else if (a == "--frames") {
            only({"render", "bench", "stats"});
            parseFrames(o, take());
        } else if (a == "-a" || a == "--arg") {
            only({"render", "info", "bench", "stats", "preview"});
            const std::string v = take();
            // The first equals sign ends the name, so "th=a=b" gives th the value "a=b", and "th="
            // gives it an empty one.
            const std::size_t eq = v.find('=');
            const std::string name = v.substr(0, eq);
            if (eq == std::string::npos || !isIdentifier(name))
                throw UsageError(a + " expects name=value with a name of letters, digits and _, such as th=20, got \"" +
                                 v + "\"");
            // Arguments add up in the order given, and a repeated name is kept twice. The value
            // stays text here; its type is not decided yet.
            o.arguments.emplace_back(name, v.substr(eq + 1));
        } else if (a == "-v" || a == "--verbose") {
            only({"render", "info", "bench", "stats", "preview"});
            o.verbose = true;
        } else if (a == "--plugin-interface") {
            only({"render", "info", "bench", "stats", "preview"});
            const std::string v = take();
            if (v != "2.5" && v != "c")
                throw UsageError(a + " is 2.5 or c (the default, where the plugin has it), got \"" + v + "\"");
            // Kept as text; pluginInterfaceOf turns it into the enumeration.
            o.pluginInterface = v;
        } else if (a == "--frame") {
            only({"render", "info"});
            // For render this passes here whatever the output is; whether it is a PNG can be
            // checked only after the loop, since -o may come later.
            o.frame = number(a, take(), 0);
        } else if (a == "--clip") {
            only({"render"});
            o.clip = take();
            if (o.clip.empty()) throw UsageError("--clip needs the name of a variable of the script that holds a clip");
        } else if (a == "--port") {
            only({"preview"});
            o.port = number(a, take(), 1);
            // number checks only a lower limit, so the highest port is tested apart.
            if (o.port > 65535) throw UsageError("--port must be from 1 to 65535, got " + std::to_string(o.port));
        } else if (a == "--plane") {
            only({"render", "stats"});
            const std::string v = take();
            // Stored as the plane's index, 0 to 2. The check for render below takes any value from
            // 0 up as a plane that was asked for.
            if (v == "Y") o.plane = 0;
            else if (v == "U") o.plane = 1;
            else if (v == "V") o.plane = 2;
            else throw UsageError("--plane expects Y, U or V, got \"" + v + "\"");
        } else if (a == "--csv") {
            only({"stats"});
            o.csv = take();
            if (o.csv.empty()) throw UsageError("--csv needs a file name, or - for standard output");
        } else if (a == "--plot") {
            only({"stats"});
            o.plot = take();
            if (!endsWith(o.plot, ".png")) throw UsageError("--plot writes a PNG picture: name it *.png, got \"" + o.plot + "\"");
        } else if (a == "--plot-size") {
            only({"stats"});
            plotSize(take(), o);
        } else if (a == "--plot-frame") {
            only({"stats"});
            o.plotFrame = number(a, take(), 0);
        } else if (a == "--threads") {
            only({"render", "bench", "stats"});
            o.threads = number(a, take(), 1);
            if (*o.threads > 1024) throw UsageError("--threads " + std::to_string(*o.threads) + " is too many (at most 1024)");
        } else if (a == "--max-memory") {
            only({"render", "bench"});
            // The text is kept beside the bytes it stands for: "1.5G" is stored as written and as
            // 1610612736.
            o.maxMemoryText = take();
            o.maxMemory = parseSize(o.maxMemoryText);
            if (!o.maxMemory)
                throw UsageError("--max-memory expects a size such as 4G, 1.5G or 500M, got \"" + o.maxMemoryText + "\"");
        } else if (a == "--progress") {
            only({"render"});
            o.progress = true;
        } else {
            throw UsageError("unknown option " + a + " (see ombrel " + (o.command.empty() ? "" : o.command + " ") +
                             "--help)");
        }
    }
    // Leaves before the checks for what is required, so "ombrel render --help" needs neither a
    // script nor an output.
    if (o.help || o.version) return o;
    if (o.command.empty()) throw UsageError("no command given; the commands are render, info, bench, stats, functions and preview (see ombrel --help)");
    // The function's name is optional and no script is involved, so nothing further applies.
    if (o.command == "functions") return o;
    if (o.script.empty()) throw UsageError(o.command + " needs a script file (see ombrel " + o.command + " --help)");
    if (o.command == "render") {
        if (o.output.empty())
            throw UsageError("render needs -o OUT: a .y4m, .yuv or .png file, or - for standard output");
        // From here on the options have to suit the output. A PNG holds one frame, chosen by
        // --frame, and may show one plane; video takes a range by --frames and has no choice of
        // plane.
        const OutputKind kind = outputKind(o.output);
        if (kind == OutputKind::Unknown)
            throw UsageError("cannot tell the format of \"" + o.output +
                             "\": name it *.y4m, *.yuv or *.png, or use - for YUV4MPEG2 on standard output");
        const bool png = kind == OutputKind::Png;
        if (png && o.firstFrame) throw UsageError("--frames is for video output; a PNG holds one frame: use --frame N");
        if (!png && o.frame) throw UsageError("--frame is for .png output; for video use --frames N");
        if (!png && o.plane >= 0) throw UsageError("--plane is for .png output");
    }
    // Checked after the loop so that --plot-frame may stand before --plot.
    if (o.command == "stats" && o.plotFrame && o.plot.empty()) throw UsageError("--plot-frame goes with --plot FILE.png");
    return o;
}

// An empty command gets the general text at the end, as would a name without a branch of its own.
std::string helpText(const std::string& command)
{
    // Shared by the commands that run a script, which are the ones the loop in parseOptions allows
    // these options for. Being a std::string, it also lets the literals around it be joined with
    // +.
    static const std::string scriptOptions =
        "  -a, --arg NAME=VALUE  a variable for the script: a whole number, a number, true or\n"
        "                        false by its form, else a string (\"...\" forces a string)\n"
        "  -v, --verbose     show the filters' information messages too (errors always show)\n"
        "  --plugin-interface 2.5|c  the plugin's entry point the program calls: the C\n"
        "                    interface's (default, where the plugin has one) or the 2.5 one\n";
    if (command == "render")
        return "usage: ombrel render SCRIPT -o OUT [options]\n"
               "\n"
               "Evaluates SCRIPT and writes its clip.\n"
               "  -o, --output OUT  OUT.y4m: YUV4MPEG2 with the clip's rate and properties\n"
               "                    -: YUV4MPEG2 on standard output\n"
               "                    OUT.yuv: raw planes (Y, U, V of each frame), no header\n"
               "                    OUT.png: one frame as a picture (YUV as RGB by BT.601, limited\n"
               "                    range; 16-bit for clips deeper than 8 bits)\n"
               "  --frames A-B      frames A to B only; A- from A to the end; N frame N alone\n"
               "  --frame N         the frame a PNG shows (default 0)\n"
               "  --plane Y|U|V     a PNG of one plane, in grey\n"
               "  --clip NAME       the clip the script's variable NAME holds at its end, not its value\n"
               "  --threads N       frames rendered in parallel (default: the cores, at most 8)\n"
               "  --max-memory SIZE use fewer threads when the render would need more memory\n"
               "                    than SIZE (4G, 500M, ...); an estimate from the frame size\n"
               "  --progress        show progress on standard error even when it is not a terminal\n" +
               scriptOptions +
               "\n"
               "A file is written under a temporary name and renamed when it is complete.\n";
    if (command == "info")
        return "usage: ombrel info SCRIPT [options]\n"
               "\n"
               "Prints the size, frame count, frame rate, format and properties of SCRIPT's clip.\n"
               "  --frame N         also the properties frame N carries (_Matrix, _FieldBased, ...)\n" +
               scriptOptions;
    if (command == "bench")
        return "usage: ombrel bench SCRIPT [--frames A-B] [--threads N] [--max-memory SIZE] [options]\n"
               "\n"
               "Renders SCRIPT's clip without writing it and prints frames per second.\n"
               "  --frames A-B        frames A to B only; A- from A to the end; N frame N alone\n"
               "  --threads N         frames rendered in parallel (default: the cores, at most 8)\n"
               "  --max-memory SIZE   use fewer threads when the render would need more memory\n" +
               scriptOptions;
    if (command == "stats")
        return "usage: ombrel stats SCRIPT [--frames A-B] [--plane Y|U|V] [--csv FILE] [--plot FILE.png]\n"
               "\n"
               "Measures one plane of every frame of SCRIPT's clip, a mask's above all, and prints\n"
               "a line per frame: the share of samples at 0, between and at the full mask (255,\n"
               "or 2^bits - 1) in %, the mean, the percentiles of the values (min, p5 ... p95,\n"
               "max: the smallest value with at least that share at or below it), and the mean\n"
               "absolute difference with the frame before (a scene change stands out; - for the\n"
               "clip's first frame), in the clip's own scale; then the mean and the difference\n"
               "in percent of the full mask.\n"
               "  --frames A-B        measure frames A to B only\n"
               "  --plane Y|U|V       the plane to measure (default Y)\n"
               "  --csv FILE          also write the figures as CSV; - prints CSV instead of the table\n"
               "  --plot FILE.png     draw the shares, the mean and the difference over the frames,\n"
               "                      and the histogram of one frame\n"
               "  --plot-size WxH     the picture's size (default 960x540, at least 320x200)\n"
               "  --plot-frame N      the frame whose histogram is drawn (default: the first)\n"
               "  --threads N         frames rendered in parallel (default: the cores, at most 8)\n" +
               scriptOptions;
    if (command == "preview")
        return "usage: ombrel preview SCRIPT [-a NAME=VALUE ...] [--port N]\n"
               "\n"
               "Serves a page on this machine (127.0.0.1) that shows SCRIPT's frames with a slider\n"
               "for each Slider(name, default, min, max) of the script; an edited script is reloaded.\n"
               "Open the address it prints (it holds a secret token); Ctrl-C ends it.\n"
               "  --port N          listen on port N (default: any free port)\n" +
               scriptOptions;
    if (command == "functions")
        return "usage: ombrel functions [NAME]\n"
               "\n"
               "Lists every function scripts can call, with its parameter string: c clip, i integer,\n"
               "f number, s string, b boolean; [name] marks a named parameter; + one or more.\n"
               "With NAME: that function's parameters in words and the page that documents them.\n";
    return "usage: ombrel COMMAND [options]\n"
           "\n"
           "Runs mask-filter scripts on video files (VideoSource) and YUV4MPEG2 streams.\n"
           "\n"
           "Commands:\n"
           "  render SCRIPT -o OUT   write the script's clip (.y4m, .yuv, .png, or - for standard output)\n"
           "  info SCRIPT            size, length, frame rate and format of the script's clip\n"
           "  bench SCRIPT           render without writing and print frames per second\n"
           "  stats SCRIPT           per frame: how much of a mask is set, its mean and histogram\n"
           "  functions [NAME]       list the functions scripts can call, or describe one\n"
           "  preview SCRIPT         a page in the browser to tune the script's sliders by eye\n"
           "\n"
           "ombrel COMMAND --help tells more about each. For example:\n"
           "  ffmpeg -i in.mp4 -pix_fmt yuv420p -f yuv4mpegpipe - | ombrel render mask.om -o - |\n"
           "      ffmpeg -f yuv4mpegpipe -i - out.mp4\n";
}

// parseOptions admits only "2.5" and "c", so Preferred is the outcome when the option was not
// given.
server::PluginInterface pluginInterfaceOf(const Options& o)
{
    return o.pluginInterface == "2.5" ? server::PluginInterface::Cpp25
           : o.pluginInterface == "c" ? server::PluginInterface::C
                                      : server::PluginInterface::Preferred;
}

} // namespace om::cli
