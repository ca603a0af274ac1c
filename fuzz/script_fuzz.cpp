// Parses and runs any text as an ombrel script, with every built-in and every filter,
// and renders the first and last frames of a clip result. What must hold: a script
// either gives a value or fails with a message that starts with the script's name;
// a clip result has a frame size the host accepts; rendering either gives frames of
// that size or fails with a message. Files are never opened: Y4MSource reads one
// small stream made here, and LoadPlugin is refused.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/debug_log.h"
#include "frameserver/script/builtins.h"
#include "frameserver/env/environment.h"
#include "frameserver/env/errors.h"
#include "frameserver/env/limits.h"
#include "frameserver/env/pixel_format.h"
#include "frameserver/script/script_evaluator.h"
#include "frameserver/script/script_syntax.h"
#include "frameserver/sources/y4m_format.h"
#include "frameserver/sources/y4m_source.h"
#include "fuzz/fuzz_support.h"
#include "plugin/avs25/registry.h"

namespace {

using om::fuzz::require;

void quiet(const char*) {}

// A stream of three 16 x 8 frames in a file of its own, written once.
std::string streamPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/ombrel-script-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        require(fd >= 0, "cannot make the fuzzer's stream file");
        VideoInfo vi;
        vi.width = 16;
        vi.height = 8;
        vi.pixel_type = VideoInfo::CS_YV12;
        std::string bytes = om::server::formatY4MHeader(vi);
        for (int n = 0; n < 3; ++n) {
            bytes += "FRAME\n";
            for (int i = 0; i < 16 * 8 * 3 / 2; ++i) bytes.push_back(static_cast<char>(n * 50 + i * 7));
        }
        require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "cannot write the stream");
        close(fd);
        static std::string kept = name;
        std::atexit([] { unlink(kept.c_str()); });
        return std::string(name);
    }();
    return path;
}

class Context : public om::server::BuiltinContext {
public:
    std::string resolvePath(const char* path) override { return path; }
    std::shared_ptr<om::server::Y4MReader> openY4M(const std::string&, const std::string& name) override
    {
        if (!reader_) reader_ = om::server::Y4MReader::open(streamPath(), name, 8);
        return reader_;
    }
    std::shared_ptr<om::server::VideoReaders> openVideo(const std::string& path, const std::string&,
                                                   const om::server::VideoFileOptions&) override
    {
        throw std::runtime_error("cannot open " + path + ": the fuzzer reads no video files");
    }
    void loadPlugin(const std::string& path) override
    {
        throw std::runtime_error("cannot load " + path + ": the fuzzer loads no plugin");
    }
    om::server::PropertyTable& properties() override { return properties_; }

private:
    std::shared_ptr<om::server::Y4MReader> reader_;
    om::server::PropertyTable properties_;
};

const std::string scriptName = "fuzz.om";

bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    om::setDebugSink(&quiet);
    const std::string text(reinterpret_cast<const char*>(data), size);

    om::server::Script script;
    try {
        script = om::server::parseScript(text, scriptName);
    } catch (const om::server::ScriptError& e) {
        require(startsWith(e.what(), scriptName + ":"), "a syntax error names the script", e.what());
        return 0;
    }

    om::server::Environment env;
    Context context;
    om::server::registerBuiltins(env, context);
    om::registerFilters(&env);
    AVSValue value;
    try {
        value = om::server::ScriptEvaluator(env).run(script);
    } catch (const om::server::ScriptError& e) {
        require(startsWith(e.what(), scriptName + ":"), "an evaluation error names the script", e.what());
        return 0;
    }
    if (!value.IsClip()) return 0;

    const PClip clip = value.AsClip();
    const VideoInfo vi = clip->GetVideoInfo();
    require(om::server::isHeldFormat(vi) && om::server::sizeRefusal(vi).empty(), "a clip the host cannot hold");
    require(vi.num_frames > 0, "a clip without frames");
    // Large clips are valid but slow; the filters are fuzzed on small frames elsewhere.
    if (static_cast<long long>(vi.width) * vi.height > 320 * 240) return 0;
    for (int n : {0, vi.num_frames - 1}) {
        try {
            const PVideoFrame f = clip->GetFrame(n, &env);
            require(f && om::server::planeCountOf(*f) == om::server::planeCountOf(vi), "a frame of the clip's planes");
            for (int k = 0; k < om::server::planeCountOf(vi); ++k) {
                const om::server::Plane p = om::server::readablePlane(*f, k);
                require(p.rowBytes == om::server::planeWidthOf(vi, k) * om::server::sampleBytesOf(vi) &&
                            p.height == om::server::planeHeightOf(vi, k),
                        "a frame of the clip's size");
            }
        } catch (const std::exception& e) {
            require(e.what()[0] != '\0', "a rendering error has a message");
        }
    }
    return 0;
}
