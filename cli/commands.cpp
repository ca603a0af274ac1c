#include "cli/commands.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "cli/memory_budget.h"
#include "cli/progress.h"
#include "cli/stats_report.h"
#include "frameserver/errors.h"
#include "frameserver/fd_io.h"
#include "frameserver/limits.h"
#include "frameserver/output_file.h"
#include "frameserver/png_writer.h"
#include "frameserver/renderer.h"
#include "frameserver/session.h"
#include "frameserver/y4m_writer.h"

namespace om::cli {

namespace {

using host::Renderer;
using host::Session;
using host::unknownLength;

// Frames rendered in parallel share the memory bandwidth and the last-level cache;
// beyond about 8 threads a 1080p render gains little and often loses (15 threads ran
// slower than 8 in the measured scaling curves), so the default stops there. --threads
// still takes any count.
constexpr int defaultThreadCap = 8;

int defaultThreads()
{
    int cores = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = std::max(CPU_COUNT(&set), 1);
    return std::min(cores, defaultThreadCap);
}

struct Loaded {
    std::unique_ptr<Session> session;
    host::Script script;
    PClip clip;
};

PClip asClip(const AVSValue& v, const std::string& path)
{
    if (!v.IsClip())
        throw std::runtime_error(path + ": the script's value is " + host::describeValue(v) +
                                 ", not a clip; end the script with a clip");
    return v.AsClip();
}

// A pipe keeps enough frames for every thread and the frame before the oldest.
int pipeWindow(int threads)
{
    return std::max(8, Renderer::lookahead(threads) + Renderer::runLength + 2);
}

Loaded load(const std::string& scriptPath, int threads)
{
    Loaded l;
    l.session = std::make_unique<Session>(pipeWindow(threads));
    try {
        l.session->loadPlugin(Session::defaultPluginPath());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("cannot load the filters: ") + e.what());
    }
    if (!scriptPath.empty()) {
        l.script = host::readScript(scriptPath);
        l.clip = asClip(l.session->evaluate(l.script), scriptPath);
    }
    return l;
}

// Standard error goes nowhere while in scope: the filters' diagnostics were already
// shown when the script was first evaluated.
class QuietStandardError {
public:
    QuietStandardError() : saved_(dup(STDERR_FILENO))
    {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStandardError()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_;
};

// The threads to render with: fewer than asked when the estimate of the memory they
// need passes --max-memory (with a message); an error when not even one fits.
int threadsForMemory(const Options& o, Loaded& l, int threads)
{
    if (!o.maxMemory) return threads;
    const VideoInfo& vi = l.clip->GetVideoInfo();
    const std::int64_t frameBytes = std::int64_t{vi.width} * vi.height * 3 / 2;
    const MemoryEstimate e =
        estimateRender(frameBytes, static_cast<std::int64_t>(l.session->clipsMade(l.script)), l.session->readsPipe());
    const std::optional<int> fit = threadsWithin(*o.maxMemory, e, threads);
    const std::string size = std::to_string(vi.width) + "x" + std::to_string(vi.height);
    if (!fit)
        throw std::runtime_error("--max-memory " + o.maxMemoryText +
                                 " is less than this render needs on one thread: about " + sizeText(e.total(1)) +
                                 " at " + size);
    if (*fit < threads) {
        std::fprintf(stderr,
                     "ombrel: --max-memory %s: rendering with %d thread%s instead of %d (about %s; %s for each "
                     "thread at %s)\n",
                     o.maxMemoryText.c_str(), *fit, *fit == 1 ? "" : "s", threads, sizeText(e.total(*fit)).c_str(),
                     sizeText(e.perThread).c_str(), size.c_str());
        l.session->setPipeWindow(pipeWindow(*fit));
    }
    return *fit;
}

void reportThreadShortfall(const host::RenderResult& r, std::size_t wanted)
{
    if (r.threadRefusal == 0) return;
    std::fprintf(stderr, "ombrel: only %d of %zu render threads could start (%s); the frames were rendered with %d\n",
                 r.threads, wanted, host::systemReason(r.threadRefusal).c_str(), r.threads);
}

// The script evaluated once per thread, each graph used by one thread only.
std::vector<PClip> instances(Loaded& l, int threads, long long frames)
{
    std::vector<PClip> out{l.clip};
    const long long wanted = std::min<long long>(threads, frames);
    if (wanted <= 1) return out;
    const QuietStandardError quiet;
    while (static_cast<long long>(out.size()) < wanted) out.push_back(asClip(l.session->evaluate(l.script), l.script.path));
    return out;
}

std::string frameRange(int count)
{
    return count == 1 ? "its only frame is 0" : "its frames are 0 to " + std::to_string(count - 1);
}

void renderPng(const Options& o, Loaded& l)
{
    const VideoInfo& vi = l.clip->GetVideoInfo();
    const int n = o.frame.value_or(0);
    if (vi.num_frames != unknownLength && n >= vi.num_frames)
        throw std::runtime_error("--frame " + std::to_string(n) + " is past the end of the clip: " + frameRange(vi.num_frames));
    PVideoFrame f;
    try {
        f = l.clip->GetFrame(n, &l.session->env());
    } catch (const host::EndOfStream& e) {
        throw std::runtime_error("--frame " + std::to_string(n) + " is past the end of the clip: " + e.what());
    }
    host::OutputFile out(o.output);
    host::writePng(out.fd(), o.output, *f, o.plane);
    out.commit();
}

struct Span {
    int first;
    std::int64_t count; // 64 bits: a range may end at INT_MAX, one past which is the end
};

// The frames --frames A-B asks for, checked against the clip's length when it is known.
Span requestedSpan(const Options& o, const VideoInfo& vi)
{
    const bool unknown = vi.num_frames == unknownLength;
    const int first = o.firstFrame.value_or(0);
    if (!unknown && first >= vi.num_frames)
        throw std::runtime_error("--frames starts past the end of the clip: " + frameRange(vi.num_frames));
    if (!unknown && o.lastFrame && *o.lastFrame >= vi.num_frames)
        throw std::runtime_error("--frames ends past the end of the clip: " + frameRange(vi.num_frames));
    return {first, o.lastFrame ? std::int64_t{*o.lastFrame} - first + 1
                   : unknown   ? std::int64_t{unknownLength} - first
                               : std::int64_t{vi.num_frames} - first};
}

void renderY4M(const Options& o, Loaded& l, int threads)
{
    threads = threadsForMemory(o, l, threads);
    const VideoInfo& vi = l.clip->GetVideoInfo();
    const bool unknown = vi.num_frames == unknownLength;
    const auto [first, count] = requestedSpan(o, vi);

    const std::vector<PClip> graphs = instances(l, threads, count);
    const bool toStdout = o.output == "-";
    if (toStdout && isatty(STDOUT_FILENO))
        throw std::runtime_error("standard output is a terminal; send the video into a pipe or a file (-o out.y4m)");
    std::unique_ptr<host::OutputFile> file;
    if (!toStdout) file = std::make_unique<host::OutputFile>(o.output);
    const std::string name = toStdout ? "standard output" : o.output;

    host::Y4MWriter writer(toStdout ? STDOUT_FILENO : file->fd(), name, vi);
    Progress progress(unknown && !o.lastFrame ? 0 : static_cast<int>(std::min<std::int64_t>(count, INT_MAX)),
                      o.progress || isatty(STDERR_FILENO));
    int done = 0;
    const host::RenderResult r = Renderer::render(graphs, first, count, &l.session->env(), [&](int, const PVideoFrame& f) {
        writer.write(*f);
        progress.update(++done);
    });
    progress.finish(done);
    reportThreadShortfall(r, graphs.size());
    if (r.streamEnded && o.lastFrame)
        throw std::runtime_error("--frames " + std::to_string(first) + "-" + std::to_string(*o.lastFrame) +
                                 ": the input ended after frame " + std::to_string(std::int64_t{first} + r.frames - 1));
    if (r.frames == 0) throw std::runtime_error("the clip has no frames to write: its input ended at once");
    if (file) file->commit();
}

} // namespace

int renderCommand(const Options& o)
{
    const bool png = o.output.size() > 4 && o.output.compare(o.output.size() - 4, 4, ".png") == 0;
    const int threads = png ? 1 : o.threads.value_or(defaultThreads());
    Loaded l = load(o.script, threads);
    if (png) renderPng(o, l);
    else renderY4M(o, l, threads);
    return 0;
}

int infoCommand(const Options& o)
{
    Loaded l = load(o.script, 1);
    const VideoInfo& vi = l.clip->GetVideoInfo();
    std::printf("width: %d\nheight: %d\n", vi.width, vi.height);
    if (vi.num_frames == unknownLength) std::printf("frames: unknown (read from a pipe until it ends)\n");
    else std::printf("frames: %d\n", vi.num_frames);
    std::printf("frame rate: %u/%u (%.3f fps)\n", vi.fps_numerator, vi.fps_denominator,
                static_cast<double>(vi.fps_numerator) / vi.fps_denominator);
    std::printf("format: %s\n", vi.IsYV12() ? "8-bit 4:2:0 (YV12)" : "other");
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw std::runtime_error("cannot write to standard output");
    return 0;
}

int benchCommand(const Options& o)
{
    const int threads = o.threads.value_or(defaultThreads());
    Loaded l = load(o.script, threads);
    const VideoInfo& vi = l.clip->GetVideoInfo();
    const bool unknown = vi.num_frames == unknownLength;
    if (!unknown && o.frameCount && *o.frameCount > vi.num_frames)
        throw std::runtime_error("--frames " + std::to_string(*o.frameCount) + " is more than the clip's " +
                                 std::to_string(vi.num_frames) + " frames");
    const int count = o.frameCount.value_or(vi.num_frames);
    const std::vector<PClip> graphs = instances(l, threadsForMemory(o, l, threads), count);

    const auto start = std::chrono::steady_clock::now();
    const host::RenderResult r = Renderer::render(graphs, 0, count, &l.session->env(), [](int, const PVideoFrame&) {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    reportThreadShortfall(r, graphs.size());
    if (r.frames == 0) throw std::runtime_error("the clip has no frames to render: its input ended at once");
    std::printf("%d frames, %dx%d, %d thread%s: %.3f s, %.1f fps\n", r.frames, vi.width, vi.height,
                r.threads, r.threads == 1 ? "" : "s", seconds,
                seconds > 0 ? r.frames / seconds : 0.0);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw std::runtime_error("cannot write to standard output");
    return 0;
}

int statsCommand(const Options& o)
{
    const int threads = o.threads.value_or(defaultThreads());
    Loaded l = load(o.script, threads);
    const VideoInfo& vi = l.clip->GetVideoInfo();
    const auto [first, count] = requestedSpan(o, vi);
    const long long last = static_cast<long long>(first) + count - 1;
    if (o.plotFrame && (*o.plotFrame < first || *o.plotFrame > last)) {
        const bool toTheEnd = vi.num_frames == unknownLength && !o.lastFrame;
        throw std::runtime_error("--plot-frame " + std::to_string(*o.plotFrame) + " is outside the frames measured (" +
                                 std::to_string(first) + " to " + (toTheEnd ? "the end" : std::to_string(last)) + ")");
    }
    const std::vector<PClip> graphs = instances(l, threads, count);
    StatsReport report(o, first);
    if (first > 0) report.setPrevious(l.clip->GetFrame(first - 1, &l.session->env()));
    const host::RenderResult r = Renderer::render(graphs, first, count, &l.session->env(),
                                                  [&](int n, const PVideoFrame& f) { report.add(n, f); });
    reportThreadShortfall(r, graphs.size());
    if (r.frames == 0) throw std::runtime_error("the clip has no frames to measure: its input ended at once");
    report.finish();
    return 0;
}

int functionsCommand(const Options&)
{
    Loaded l = load("", 1);
    std::size_t width = 0;
    for (const host::FunctionEntry& f : l.session->env().functions()) width = std::max(width, f.name.size());
    for (const host::FunctionEntry& f : l.session->env().functions())
        std::printf("%-*s  %s\n", static_cast<int>(width), f.name.c_str(), f.params.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw std::runtime_error("cannot write to standard output");
    return 0;
}

} // namespace om::cli
