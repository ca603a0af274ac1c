/*
 * Runs the render, info, bench, stats and functions commands. Each starts with load, which sets up
 * a session, loads the filters and, given a script, evaluates it to a clip. The commands that
 * render many frames then settle the thread count and the video readers' limits, gather one graph
 * per thread and hand them to Renderer::render with a callback for the finished frames. Problems
 * are thrown as exceptions with the full message, so a command that returns gives 0.
 */
#include "cli/commands.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "cli/function_help.h"
#include "cli/memory_budget.h"
#include "cli/progress.h"
#include "cli/script_arguments.h"
#include "cli/stats_report.h"
#include "frameserver/env/errors.h"
#include "frameserver/env/frame_properties.h"
#include "frameserver/env/plugin_path.h"
#include "frameserver/sinks/fd_io.h"
#include "frameserver/env/limits.h"
#include "frameserver/env/pixel_format.h"
#include "frameserver/sinks/output_file.h"
#include "frameserver/sinks/png_writer.h"
#include "frameserver/graph/renderer.h"
#include "frameserver/script/session.h"
#include "frameserver/env/stderr_capture.h"
#include "frameserver/sinks/y4m_writer.h"

namespace om::cli {

namespace {

using server::Renderer;
using server::Session;
using server::unknownLength;

// Frames rendered in parallel share the memory bandwidth and the last-level cache;
// beyond about 8 threads a 1080p render gains little and often loses (15 threads ran
// slower than 8 in the measured scaling curves), so the default stops there. --threads
// still takes any count.
constexpr int defaultThreadCap = 8;

// Prefers the processors this process may run on to those the machine has: pinned to 2 of 16 it
// gives 2, with all 16 allowed the cap makes it 8. hardware_concurrency may return 0, hence the
// floor of 1, and it is the fallback when the affinity call fails.
int defaultThreads()
{
    int cores = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = std::max(CPU_COUNT(&set), 1);
    return std::min(cores, defaultThreadCap);
}

// Members are destroyed in reverse order, so the clip goes before the session it came from. Keep
// session first.
struct Loaded {
    std::unique_ptr<Session> session;
    server::Script script;
    PClip clip;
};

PClip asClip(const AVSValue& v, const std::string& path)
{
    if (!v.IsClip())
        throw std::runtime_error(path + ": the script's value is " + server::describeValue(v) +
                                 ", not a clip; end the script with a clip");
    return v.AsClip();
}

// --clip NAME: the clip a variable of the script holds when its last line has run.
PClip namedClip(const AVSValue& result, const std::map<std::string, AVSValue>& variables, const std::string& name,
                const std::string& path)
{
    // Called for its check alone: the script has to end with a clip even when --clip picks another
    // one.
    asClip(result, path);
    const auto it = variables.find(name);
    // A variable that exists but holds something else falls through to the error, which tells that
    // case from an unknown name and lists the clips there are.
    if (it != variables.end() && it->second.IsClip()) return it->second.AsClip();
    std::string names;
    for (const auto& [n, v] : variables)
        if (v.IsClip()) names += (names.empty() ? "" : ", ") + n;
    throw std::runtime_error("--clip " + name + ": " + path +
                             (it == variables.end() ? " has no variable of that name"
                                                    : " gives that name " + std::string(server::describeValue(it->second))) +
                             " (its clips: " + names + ")");
}

// A pipe keeps enough frames for every thread and the frame before the oldest.
int pipeWindow(int threads)
{
    // The floor of 8 applies when few threads would need less. A pipe cannot be read again, so a
    // frame that has left the window is gone.
    return std::max(8, Renderer::lookahead(threads) + Renderer::runLength + 2);
}

Loaded load(const Options& o, const std::string& scriptPath, int threads)
{
    // The order matters: the session's settings and the script's arguments are in place before the
    // plugin loads and the script runs. With an empty scriptPath nothing is evaluated and clip
    // stays null, so such a caller may use only the session.
    Loaded l;
    l.session = std::make_unique<Session>(pipeWindow(threads));
    l.session->setVerbose(o.verbose);
    l.session->setPluginInterface(pluginInterfaceOf(o));
    // The exact limits are known only in threadsForMemory, after the script has run, so files
    // opened by the script have to be told beforehand.
    if (o.maxMemory) l.session->openVideosFrugally();
    std::map<std::string, AVSValue> arguments;
    for (const auto& [name, value] : o.arguments) arguments[name] = argumentValue(value, l.session->env());
    l.session->setArguments(std::move(arguments));
    try {
        l.session->loadPlugin(server::defaultPluginPath());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("cannot load the filters: ") + e.what() +
                                 " (om_ombrel.so is looked for in $OMBREL_PLUGIN_PATH, beside ombrel and in its "
                                 "../lib/ombrel/)");
    }
    if (!scriptPath.empty()) {
        l.script = server::readScript(scriptPath);
        std::map<std::string, AVSValue> variables;
        // The variables are collected only for --clip. namedClip takes the map by reference, so it
        // sees what evaluate has filled in, whichever argument is computed first.
        l.clip = o.clip.empty() ? asClip(l.session->evaluate(l.script), scriptPath)
                                : namedClip(l.session->evaluate(l.script, &variables), variables, o.clip, scriptPath);
    }
    return l;
}

// What the video files' readers may do for a render on `threads` threads: decode that
// many requests at once where the file allows, keep the pictures the threads need,
// and a group of pictures more within cacheBytes.
server::ReaderLimits readerLimits(int threads, std::int64_t cacheBytes = server::ReaderLimits{}.cacheBytes,
                                  int decoderThreads = 0)
{
    // The frames the threads work ahead, a run, and the frame before (no floor: unlike
    // a pipe's, a file's older frames can be read again).
    const int window = Renderer::lookahead(threads) + Renderer::runLength + 2;
    // A decoderThreads of 0, the default, leaves the number of decoding threads to the reader.
    return {threads, window, cacheBytes, decoderThreads};
}

// The threads to render with: fewer than asked when the estimate of the memory they
// need passes --max-memory (with a message); an error when not even one fits. The
// video files' decoders and the pictures they keep count with the rest: under a limit
// their caches get what is left, and with one thread too many a decoder left to its
// own choice gets fewer threads.
int threadsForMemory(const Options& o, Loaded& l, int threads)
{
    // Without --max-memory the count stays as asked, but the readers still have to be told how
    // many threads will call on them.
    if (!o.maxMemory) {
        l.session->limitVideos(readerLimits(threads));
        return threads;
    }
    const std::int64_t budget = *o.maxMemory;
    const VideoInfo& vi = l.clip->GetVideoInfo();
    const std::int64_t frameBytes = server::packedFrameBytes(vi);
    const MemoryEstimate graph =
        estimateRender(frameBytes, l.session->clipFrameBytes(l.script), l.session->readsPipe());
    // The estimate for t render threads: the filter graphs' share plus what the video readers
    // would take under the matching limits.
    const auto total = [&](int t, std::int64_t cacheBytes, int decoder) {
        return graph.total(t) + l.session->videoMemory(readerLimits(t, cacheBytes, decoder));
    };
    int fit = 0, decoder = 0;
    // Tries each count from the one asked for downwards, with no cache, and stops at the first
    // that fits. The total need not rise with every thread, so a search by halves could miss the
    // largest count.
    for (int t = threads; t >= 1 && fit == 0; --t)
        if (total(t, 0, 0) <= budget) fit = t;
    // Reached with fit still 0, when even one render thread is too much with the decoder choosing
    // for itself. The decoder is then held to 15 threads, 14 and so on, and the first number that
    // fits is kept.
    for (int d = 15; d >= 1 && fit == 0; --d)
        if (total(1, 0, d) <= budget) {
            fit = 1;
            decoder = d;
        }
    const std::string size = std::to_string(vi.width) + "x" + std::to_string(vi.height);
    // The figure in the message is the smallest setting tried: one render thread, one decoder
    // thread and no cache.
    if (fit == 0)
        throw std::runtime_error("--max-memory " + o.maxMemoryText +
                                 " is less than this render needs on one thread: about " + sizeText(total(1, 0, 1)) +
                                 " at " + size);
    // What is left keeps more recent pictures (a group of pictures' worth at most).
    std::int64_t cacheBytes = 0;
    // Also keeps the division below from having a zero divisor when the script opens no video
    // file.
    if (l.session->videoFiles() > 0) {
        // The rest is split evenly: 300 MB left for 3 files gives each 100 MB, or the default if
        // that is smaller. If the new total is still over the budget, the share shrinks to 75 MB,
        // then about 56, and so on. It can reach 0, which the search above has already found to
        // fit.
        cacheBytes = std::min(server::ReaderLimits{}.cacheBytes,
                              (budget - total(fit, 0, decoder)) / static_cast<std::int64_t>(l.session->videoFiles()));
        while (cacheBytes > 0 && total(fit, cacheBytes, decoder) > budget) cacheBytes = cacheBytes * 3 / 4;
    }
    if (fit < threads) {
        // Each thread's share, where one more thread costs more (a file decoded in
        // parallel may take less with two threads than with one frame-threaded decoder).
        const std::int64_t perThread = total(fit + 1, 0, decoder) - total(fit, 0, decoder);
        // A zero or negative difference would mislead as a price per thread, so it is left out of
        // the message.
        const std::string share = perThread > 0 ? "; " + sizeText(perThread) + " for each thread" : "";
        std::fprintf(stderr, "ombrel: --max-memory %s: rendering with %d thread%s instead of %d (about %s%s at %s)\n",
                     o.maxMemoryText.c_str(), fit, fit == 1 ? "" : "s", threads,
                     sizeText(total(fit, cacheBytes, decoder)).c_str(), share.c_str(), size.c_str());
        // load sized the window for the number of threads asked for; fewer threads need fewer
        // frames kept.
        l.session->setPipeWindow(pipeWindow(fit));
    }
    if (decoder > 0)
        std::fprintf(stderr, "ombrel: --max-memory %s: VideoSource decodes with %d thread%s\n", o.maxMemoryText.c_str(),
                     decoder, decoder == 1 ? "" : "s");
    // The calls through total only estimate. These are the limits the readers are given for the
    // render.
    l.session->limitVideos(readerLimits(fit, cacheBytes, decoder));
    return fit;
}

// Says nothing when every thread started. Otherwise threadRefusal holds the system's error code,
// and the render has gone on with fewer threads.
void reportThreadShortfall(const server::RenderResult& r, std::size_t wanted)
{
    if (r.threadRefusal == 0) return;
    std::fprintf(stderr, "ombrel: only %d of %zu render threads could start (%s); the frames were rendered with %d\n",
                 r.threads, wanted, server::systemReason(r.threadRefusal).c_str(), r.threads);
}

// The script evaluated once per thread, each graph used by one thread only.
std::vector<PClip> instances(Loaded& l, int threads, long long frames)
{
    std::vector<PClip> out{l.clip};
    // A graph without a frame to render would be wasted work: 8 threads for 3 frames make 3
    // graphs. The clip already loaded is the first, so one thread needs no further evaluation.
    const long long wanted = std::min<long long>(threads, frames);
    if (wanted <= 1) return out;
    // The filters' diagnostics were already shown when the script was first evaluated.
    server::StandardErrorCapture dropped;
    while (static_cast<long long>(out.size()) < wanted) out.push_back(asClip(l.session->evaluate(l.script), l.script.path));
    return out;
}

// Frames count from 0, so a clip of 100 has the range 0 to 99.
std::string frameRange(int count)
{
    return count == 1 ? "its only frame is 0" : "its frames are 0 to " + std::to_string(count - 1);
}

// Frame n of the clip, which --frame asked for.
PVideoFrame askedFrame(Loaded& l, int n)
{
    const VideoInfo& vi = l.clip->GetVideoInfo();
    // A known length settles the question before anything is rendered. The end of a pipe shows
    // only while reading, so that case arrives below as EndOfStream and gets the same opening
    // words.
    if (vi.num_frames != unknownLength && n >= vi.num_frames)
        throw std::runtime_error("--frame " + std::to_string(n) + " is past the end of the clip: " + frameRange(vi.num_frames));
    try {
        return l.clip->GetFrame(n, &l.session->env());
    } catch (const server::EndOfStream& e) {
        throw std::runtime_error("--frame " + std::to_string(n) + " is past the end of the clip: " + e.what());
    }
}

void printFrameProperties(Loaded& l, int n)
{
    const PVideoFrame f = askedFrame(l, n);
    const server::FrameProperties& p = server::propertiesOf(*f);
    std::printf("frame %d properties:%s\n", n, p.empty() ? " none" : "");
    const std::string text = p.text();
    // Indents the text line by line. Its last line has to end with a newline too: at moves just
    // past each newline found, and the loop stops once it reaches the size.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        std::printf("  %s\n", text.substr(at, end - at).c_str());
        at = end + 1;
    }
}

void renderPng(const Options& o, Loaded& l)
{
    // The frame is fetched before the output is opened, so a number past the end fails without
    // touching the output. Without --frame it is frame 0.
    const PVideoFrame f = askedFrame(l, o.frame.value_or(0));
    server::OutputFile out(o.output);
    server::writePng(out.fd(), o.output, *f, o.plane);
    out.commit();
}

// The frames --frames asks for: first and how many (unknownLength - first for all of a
// pipe). 64 bits: a range may end at INT_MAX, one past which is the end of the render.
std::pair<int, std::int64_t> frameSpan(const Options& o, const VideoInfo& vi)
{
    const bool unknown = vi.num_frames == unknownLength;
    const int first = o.firstFrame.value_or(0);
    const std::string what = o.framesText.empty() ? "" : "--frames " + o.framesText + ": ";
    if (!unknown && first >= vi.num_frames)
        throw std::runtime_error(what + "frame " + std::to_string(first) + " is past the end of the clip: " +
                                 frameRange(vi.num_frames));
    // Only a known length can be checked here. For a pipe, renderVideo notices afterwards that the
    // input ended early.
    if (!unknown && o.lastFrame && *o.lastFrame >= vi.num_frames)
        throw std::runtime_error(what + "frame " + std::to_string(*o.lastFrame) + " is past the end of the clip: " +
                                 frameRange(vi.num_frames));
    // Both ends count, so frames 10 to 19 are 19 - 10 + 1 = 10. With no last frame, a clip of 100
    // starting at 10 leaves 90.
    const std::int64_t count = o.lastFrame ? std::int64_t{*o.lastFrame} - first + 1
                               : unknown   ? std::int64_t{unknownLength} - first
                                           : std::int64_t{vi.num_frames} - first;
    return {first, count};
}

void renderVideo(const Options& o, Loaded& l, int threads)
{
    // Comes before instances, which makes a graph for each thread, so the lowered count also saves
    // the memory of the extra graphs.
    threads = threadsForMemory(o, l, threads);
    const VideoInfo& vi = l.clip->GetVideoInfo();
    const bool unknown = vi.num_frames == unknownLength;
    const auto [first, count] = frameSpan(o, vi);

    const std::vector<PClip> graphs = instances(l, threads, count);
    const bool toStdout = o.output == "-";
    if (toStdout && isatty(STDOUT_FILENO))
        throw std::runtime_error("standard output is a terminal; send the video into a pipe or a file (-o out.y4m)");
    std::unique_ptr<server::OutputFile> file;
    // Opened only after the range has been checked and the graphs made, so an error there comes
    // before any output file exists.
    if (!toStdout) file = std::make_unique<server::OutputFile>(o.output);
    const std::string name = toStdout ? "standard output" : o.output;

    const auto format = outputKind(o.output) == OutputKind::Raw ? server::Y4MWriter::Format::Raw : server::Y4MWriter::Format::Y4M;
    server::Y4MWriter writer(toStdout ? STDOUT_FILENO : file->fd(), name, vi, l.session->propertiesOf(l.clip), format);
    // A pipe with no last frame has no known total and passes 0. Other counts are cut to INT_MAX,
    // because a range from 0 to INT_MAX holds one frame more than an int can.
    Progress progress(unknown && !o.lastFrame ? 0 : static_cast<int>(std::min<std::int64_t>(count, INT_MAX)),
                      o.progress || isatty(STDERR_FILENO));
    int done = 0;
    server::RenderResult r;
    try {
        // The writer and done are used without a lock, so this relies on render making its calls
        // one at a time, and on their coming in frame order for the file to be right.
        r = Renderer::render(graphs, first, count, &l.session->env(), [&](int, const PVideoFrame& f) {
            writer.write(*f);
            progress.update(++done);
        });
    } catch (...) {
        // The writer is finished on this path too, then the error goes on to the caller. The
        // commit at the end is not reached.
        writer.finish();
        throw;
    }
    writer.finish();
    progress.finish(done);
    reportThreadShortfall(r, graphs.size());
    // Asking for a last frame is a promise about length. If a pipe asked for 10 to 19 ends after 5
    // frames, the message names 10 + 5 - 1 = 14. Being thrown before the commit, it counts as a
    // failed render.
    if (r.streamEnded && o.lastFrame)
        throw std::runtime_error("--frames " + o.framesText + ": the input ended after frame " +
                                 std::to_string(std::int64_t{first} + r.frames - 1));
    if (r.frames == 0) throw std::runtime_error("the clip has no frames to write: its input ended at once");
    // Last on purpose: the file is committed only when rendering, finishing and the checks for a
    // short or empty input have all passed.
    if (file) file->commit();
}

} // namespace

int renderCommand(const Options& o)
{
    const bool png = outputKind(o.output) == OutputKind::Png;
    // A PNG holds a single frame, so more threads would have nothing to do, and --threads is
    // ignored for it.
    const int threads = png ? 1 : o.threads.value_or(defaultThreads());
    Loaded l = load(o, o.script, threads);
    if (png) renderPng(o, l);
    else renderVideo(o, l, threads);
    return 0;
}

int infoCommand(const Options& o)
{
    Loaded l = load(o, o.script, 1);
    const VideoInfo& vi = l.clip->GetVideoInfo();
    std::printf("width: %d\nheight: %d\n", vi.width, vi.height);
    if (vi.num_frames == unknownLength) std::printf("frames: unknown (read from a pipe until it ends)\n");
    else std::printf("frames: %d\n", vi.num_frames);
    std::printf("frame rate: %u/%u (%.3f fps)\n", vi.fps_numerator, vi.fps_denominator,
                static_cast<double>(vi.fps_numerator) / vi.fps_denominator);
    std::printf("format: %s\n", server::formatName(vi).c_str());
    const server::ClipProperties p = l.session->propertiesOf(l.clip);
    // A numerator of 0 stands for an aspect the source did not give.
    if (p.aspectNumerator > 0) std::printf("pixel aspect: %u:%u\n", p.aspectNumerator, p.aspectDenominator);
    else std::printf("pixel aspect: unknown\n");
    std::printf("field order: %s\n", server::describe(p.fieldOrder).c_str());
    std::printf("chroma siting: %s\n", server::describe(p.chromaSiting).c_str());
    std::printf("range: %s\n", server::describe(p.range).c_str());
    // The X is put back in front, as extension tags are written in a Y4M header.
    for (const std::string& x : p.extensions) std::printf("extension: X%s\n", x.c_str());
    if (o.frame) printFrameProperties(l, *o.frame);
    // Output to a file or pipe is buffered, so a full disk may show only at the flush. ferror also
    // catches a write that failed earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw std::runtime_error("cannot write to standard output");
    return 0;
}

int benchCommand(const Options& o)
{
    const int threads = o.threads.value_or(defaultThreads());
    Loaded l = load(o, o.script, threads);
    const VideoInfo& vi = l.clip->GetVideoInfo();
    const auto [first, count] = frameSpan(o, vi);
    // The thread count is settled as an argument, so the readers have their limits before
    // instances evaluates anything.
    const std::vector<PClip> graphs = instances(l, threadsForMemory(o, l, threads), count);

    // Read after the graphs are made, and the clock started after that, so copies and time spent
    // on evaluating the script are not charged to the frames.
    const std::uint64_t copiesBefore = l.session->env().framesCopied();
    const auto start = std::chrono::steady_clock::now();
    // The callback drops each frame, so the time is that of rendering without any writing.
    const server::RenderResult r = Renderer::render(graphs, first, count, &l.session->env(), [](int, const PVideoFrame&) {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t copies = l.session->env().framesCopied() - copiesBefore;
    reportThreadShortfall(r, graphs.size());
    // Also guards the division by r.frames in the line printed below.
    if (r.frames == 0) throw std::runtime_error("the clip has no frames to render: its input ended at once");
    // Copies of shared frames before an in-place filter wrote them: memory traffic that
    // the frames' sharing costs, beside what the filters themselves do.
    std::printf("%d frames, %dx%d, %d thread%s: %.3f s, %.1f fps, %.2f frame copies per frame\n", r.frames, vi.width,
                vi.height, r.threads, r.threads == 1 ? "" : "s", seconds, seconds > 0 ? r.frames / seconds : 0.0,
                static_cast<double>(copies) / r.frames);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw std::runtime_error("cannot write to standard output");
    return 0;
}

int statsCommand(const Options& o)
{
    const int threads = o.threads.value_or(defaultThreads());
    Loaded l = load(o, o.script, threads);
    const VideoInfo& vi = l.clip->GetVideoInfo();
    const auto [first, count] = frameSpan(o, vi);
    // Added in 64 bits, since first plus count can pass INT_MAX before the 1 is taken off.
    const long long last = static_cast<long long>(first) + count - 1;
    if (o.plotFrame && (*o.plotFrame < first || *o.plotFrame > last)) {
        // For a pipe with no last frame, last comes from the marker for an unknown length, a
        // number that would mean nothing to the user.
        const bool toTheEnd = vi.num_frames == unknownLength && !o.lastFrame;
        throw std::runtime_error("--plot-frame " + std::to_string(*o.plotFrame) + " is outside the frames measured (" +
                                 std::to_string(first) + " to " + (toTheEnd ? "the end" : std::to_string(last)) + ")");
    }
    l.session->limitVideos(readerLimits(threads));
    const std::vector<PClip> graphs = instances(l, threads, count);
    if (vi.IsY() && o.plane > 0)
        throw std::runtime_error(std::string("--plane ") + (o.plane == 1 ? "U" : "V") +
                                 ": the clip is greyscale, with no chroma planes (--plane Y measures its only one)");
    // The last argument is the largest sample value: 255 for 8 bits, 1023 for 10.
    StatsReport report(o, first, (1 << vi.BitsPerComponent()) - 1);
    // When the range starts later than frame 0, the frame before it is handed over first, so the
    // first measured frame has one to be compared with. It must come before the render, as a pipe
    // moves only forward.
    if (first > 0) report.setPrevious(l.clip->GetFrame(first - 1, &l.session->env()));
    const server::RenderResult r = Renderer::render(graphs, first, count, &l.session->env(),
                                                  [&](int n, const PVideoFrame& f) { report.add(n, f); });
    reportThreadShortfall(r, graphs.size());
    if (r.frames == 0) throw std::runtime_error("the clip has no frames to measure: its input ended at once");
    report.finish();
    return 0;
}

int functionsCommand(const Options& o)
{
    // No script is needed to list functions, so the path is empty and l.clip stays null. What is
    // listed is what the session has once the plugin is loaded.
    Loaded l = load(o, "", 1);
    const auto& functions = l.session->env().functions();
    if (!o.function.empty()) {
        const server::FunctionEntry* f = l.session->env().find(o.function);
        if (!f) {
            std::vector<std::string> names;
            for (const server::FunctionEntry& e : functions) names.push_back(e.name);
            // closestName returns an empty string when no name is near enough, and the message
            // then points to the full list.
            const std::string hint = server::closestName(o.function, names);
            throw std::runtime_error("there is no function \"" + o.function + "\"" +
                                     (hint.empty() ? " (ombrel functions lists them)" : " (did you mean \"" + hint + "\"?)"));
        }
        std::fputs(describeFunction(*f).c_str(), stdout);
    } else {
        // The longest name is found first so that the parameters line up in one column.
        std::size_t width = 0;
        for (const server::FunctionEntry& f : functions) width = std::max(width, f.name.size());
        for (const server::FunctionEntry& f : functions)
            std::printf("%-*s  %s\n", static_cast<int>(width), f.name.c_str(), f.params.c_str());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw std::runtime_error("cannot write to standard output");
    return 0;
}

} // namespace om::cli
