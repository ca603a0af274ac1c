/*
 * Evaluates a script with slider values and renders single frames of its clips as PNG, keeping
 * recent results. A picture request goes through picture(), which looks among the finished
 * pictures, then asks graphFor() for an evaluated graph, and the script runs only when neither has
 * a match. stateJson() describes the sliders, arguments and clips, and first takes in an edited
 * script, which picture() does not do. Both lock the same mutex, since the session, the graphs and
 * the two lists of kept results are shared between requests.
 */
#include "cli/preview_engine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/script_arguments.h"
#include "frameserver/env/errors.h"
#include "host/error.h"
#include "frameserver/env/limits.h"
#include "frameserver/env/plugin_path.h"
#include "frameserver/sinks/png_writer.h"

namespace om::cli {

using server::Session;

namespace {

// Enough to go back and forth between a few settings without rendering again, and
// small beside the frames a graph holds (a 1080p RGB PNG is about 1 to 3 MB).
constexpr std::size_t keptGraphs = 8;
constexpr std::size_t keptPictures = 24;

// to_chars gives the shortest text that reads back as the same double, with a point whatever the
// locale, so 0.1 stays 0.1 in the JSON. It writes no terminating zero, hence the length taken from
// r.ptr.
std::string number(double v)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// The whole text must be one finite number: "1.5x" fails because parsing stops before the x, and
// "inf" and "nan" parse but fail isfinite. from_chars skips no leading space and takes no plus
// sign, so "+1" fails too.
bool isNumber(const std::string& text)
{
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(v);
}

// The file's bytes; empty when it cannot be read (readScript then says why).
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Finds an entry and moves it to the front, so that the back of the list is the one unused for
// longest. splice relinks the node without copying; the pointer holds until keep() drops the entry
// or the list is cleared. Null when the key is absent.
template <class T>
T* recent(std::list<std::pair<std::string, T>>& list, const std::string& key)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->first == key) {
            list.splice(list.begin(), list, it);
            return &list.front().second;
        }
    return nullptr;
}

// Does not look for an equal key: callers try recent() first, or the list would hold duplicates.
template <class T>
void keep(std::list<std::pair<std::string, T>>& list, std::string key, T value, std::size_t most)
{
    list.emplace_front(std::move(key), std::move(value));
    while (list.size() > most) list.pop_back();
}

// The map is sorted by name, so the same settings give the same key in whatever order they came:
// b=2 and a=1 make "a=1\nb=2\n". Values compare as text, so 1 and 1.0 are kept apart.
std::string valuesKey(const std::map<std::string, std::string>& values)
{
    std::string key;
    for (const auto& [name, text] : values) key += name + '=' + text + '\n';
    return key;
}

} // namespace

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    for (const char ch : s) {
        // Where char is signed, a byte of 0x80 or more would be negative and pass for a control
        // character; as unsigned it goes through unchanged, which keeps UTF-8 whole.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') out += {'\\', ch};
        else if (c == '\n') out += "\\n";
        else if (c < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else out += ch;
    }
    return out + "\"";
}

PreviewEngine::PreviewEngine(std::string scriptPath, std::vector<std::pair<std::string, std::string>> arguments,
                             bool verbose, server::PluginInterface interface)
    : path_(std::move(scriptPath)), arguments_(std::move(arguments)), session_(std::make_unique<Session>())
{
    session_->setVerbose(verbose);
    session_->setPluginInterface(interface);
    session_->setCallMemo(&memo_);
    try {
        session_->loadPlugin(server::defaultPluginPath());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("cannot load the filters: ") + e.what() +
                                 " (om_ombrel.so is looked for in $OMBREL_PLUGIN_PATH, beside ombrel and in its "
                                 "../lib/ombrel/)");
    }
    // Read before readScript: an edit between the two reads then differs from seenText_ and is
    // picked up by the next reload.
    seenText_ = fileText(path_);
    script_ = server::readScript(path_);
    defaults_ = evaluate(script_, {});
    sliders_ = session_->sliders();
    revision_ = 1;
}

PreviewEngine::Graph PreviewEngine::evaluate(const server::Script& script,
                                             const std::map<std::string, std::string>& values)
{
    std::map<std::string, AVSValue> arguments;
    for (const auto& [name, text] : arguments_) arguments[name] = argumentValue(text, session_->env());
    // After arguments_, so a slider's value replaces the one given on the command line: x=1 there
    // and x=3 from the page gives 3.
    for (const auto& [name, text] : values) arguments[name] = argumentValue(text, session_->env());
    session_->setArguments(std::move(arguments));
    Graph g;
    g.result = session_->evaluate(script, &g.variables);
    // Callers rely on this check when they use result.AsClip() without testing it.
    if (!g.result.IsClip())
        throw server::ScriptError(script.path + ": the script's value is " + server::describeValue(g.result) +
                                  ", not a clip; end the script with a clip");
    return g;
}

// Needs mutex_ held. Everything that can fail runs before the members change, so a broken edit
// leaves the last good script, graph and sliders in use and only sets error_.
void PreviewEngine::reloadIfChanged()
{
    std::string text = fileText(path_);
    if (text == seenText_) return;
    // Set even if the script then fails: the same broken text is evaluated once, not at each call,
    // and error_ stays until the text changes again.
    seenText_ = std::move(text);
    try {
        server::Script script = server::readScript(path_);
        Graph g = evaluate(script, {});
        script_ = std::move(script);
        defaults_ = std::move(g);
        sliders_ = session_->sliders();
        error_.clear();
        ++revision_;
        // Graphs are keyed by slider values alone, so those of the old script would otherwise
        // answer for the new one.
        graphs_.clear();
        pictures_.clear();
    } catch (const std::exception& e) {
        error_ = e.what();
    }
}

std::string PreviewEngine::stateJson()
{
    const std::lock_guard lock(mutex_);
    reloadIfChanged();
    // A slider's first value: what -a gave it, else its default.
    auto initial = [&](const server::SliderDecl& s) {
        // Backwards, because the last of repeated arguments wins in evaluate() as well.
        for (auto it = arguments_.rbegin(); it != arguments_.rend(); ++it)
            if (it->first == s.name) return it->second;
        return server::sliderValueText(s, s.initial);
    };
    std::string j = "{\"script\":" + jsonString(path_) + ",\"revision\":" + std::to_string(revision_) +
                    ",\"error\":" + (error_.empty() ? "null" : jsonString(error_)) + ",\"sliders\":[";
    for (std::size_t i = 0; i < sliders_.size(); ++i) {
        const server::SliderDecl& s = sliders_[i];
        j += std::string(i ? "," : "") + "{\"name\":" + jsonString(s.name) + ",\"integer\":" +
             (s.integer ? "true" : "false") + ",\"min\":" + number(s.min) + ",\"max\":" + number(s.max) +
             ",\"step\":" + number(s.step) + ",\"default\":" + jsonString(server::sliderValueText(s, s.initial)) +
             ",\"value\":" + jsonString(initial(s)) + "}";
    }
    j += "],\"arguments\":[";
    bool first = true;
    for (const auto& [name, text] : arguments_) {
        bool slider = false;
        for (const server::SliderDecl& s : sliders_) slider = slider || s.name == name;
        if (slider) continue; // the page sets those
        j += std::string(first ? "" : ",") + "[" + jsonString(name) + "," + jsonString(text) + "]";
        first = false;
    }
    j += "],\"clips\":[";
    auto clip = [&](const std::string& name, const PClip& c) {
        const VideoInfo& vi = c->GetVideoInfo();
        const int frames = vi.num_frames == server::unknownLength ? -1 : vi.num_frames;
        return "{\"name\":" + jsonString(name) + ",\"width\":" + std::to_string(vi.width) + ",\"height\":" +
               std::to_string(vi.height) + ",\"frames\":" + std::to_string(frames) + "}";
    };
    // The script's own value goes under the empty name, which picture() takes to mean the result.
    j += clip("", defaults_.result.AsClip());
    for (const auto& [name, v] : defaults_.variables)
        if (v.IsClip() && name != "last") j += "," + clip(name, v.AsClip());
    return j + "]}";
}

// The reference points into graphs_ and holds only until that list next changes, so the caller
// keeps mutex_ while using it. Bad names or values give 400, a script that fails with them 422; a
// failure is not kept and runs again when asked for again.
const PreviewEngine::Graph& PreviewEngine::graphFor(const std::map<std::string, std::string>& values)
{
    for (const auto& [name, text] : values) {
        bool declared = false;
        for (const server::SliderDecl& s : sliders_) declared = declared || s.name == name;
        // Only the script's own sliders: a page cannot set other variables of the script.
        if (!declared) throw PreviewError(400, "\"" + name + "\" is not a slider of " + path_);
        if (!isNumber(text)) throw PreviewError(400, "the slider \"" + name + "\" needs a number, got \"" + text + "\"");
    }
    const std::string key = valuesKey(values);
    if (Graph* g = recent(graphs_, key)) return *g;
    try {
        keep(graphs_, key, evaluate(script_, values), keptGraphs);
    } catch (const std::exception& e) {
        throw PreviewError(422, e.what());
    }
    return graphs_.front().second;
}

std::shared_ptr<const PreviewPicture> PreviewEngine::picture(const PreviewRequest& r)
{
    const std::lock_guard lock(mutex_);
    if (r.plane < -1 || r.plane > 0) throw PreviewError(400, "plane is RGB (-1) or Y (0)");
    const std::string key = std::to_string(revision_) + '\n' + r.clip + '\n' + std::to_string(r.frame) + '\n' +
                            std::to_string(r.plane) + '\n' + valuesKey(r.values);
    // Only pictures that passed the checks below are kept, so a match needs none of them.
    if (auto* p = recent(pictures_, key)) return *p;

    const Graph& g = graphFor(r.values);
    PClip clip;
    if (r.clip.empty()) clip = g.result.AsClip();
    else {
        const auto it = g.variables.find(r.clip);
        if (it == g.variables.end() || !it->second.IsClip())
            throw PreviewError(404, "\"" + r.clip + "\" is not a clip of " + path_);
        clip = it->second.AsClip();
    }
    const int frames = clip->GetVideoInfo().num_frames;
    // A clip of 100 frames takes 0 to 99; one of unknown length has no upper bound here.
    if (r.frame < 0 || (frames != server::unknownLength && r.frame >= frames))
        throw PreviewError(400, "frame " + std::to_string(r.frame) + " is outside the clip (0 to " +
                                    std::to_string(frames - 1) + ")");
    auto p = std::make_shared<PreviewPicture>();
    try {
        const PVideoFrame f = clip->GetFrame(r.frame, &session_->env());
        p->png = server::encodePng(*f, r.plane);
        // The figures in the clip's own scale, as ombrel stats gives them; the bars of
        // the histogram spread deeper samples over its 256 bins.
        const Levels levels = levelsOf(*f, PLANAR_Y);
        p->histogram = binsOf(levels);
        p->stats = summarise(levels);
    } catch (const AvisynthError& e) {
        throw PreviewError(422, e.msg);
    } catch (const std::exception& e) {
        throw PreviewError(422, e.what());
    }
    // After summarise(), whose result replaces the whole of stats.
    p->stats.frame = r.frame;
    // Shared ownership lets the caller go on sending the picture after the lock is released, even
    // if another request pushes it out of the list.
    std::shared_ptr<const PreviewPicture> shared = p;
    keep(pictures_, key, shared, keptPictures);
    return shared;
}

} // namespace om::cli
