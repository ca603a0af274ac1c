// Reads any bytes as a YUV4MPEG2 stream, once as a file (random access) and once as a
// pipe (in order), and checks what must hold: the reader refuses with a message that
// names the stream, or gives a header of a size the host accepts; every frame read
// has that size; a file never claims more frames than its bytes hold; and wherever
// both readings give a frame, it is the same frame.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frameserver/env/environment.h"
#include "frameserver/env/errors.h"
#include "frameserver/env/limits.h"
#include "frameserver/env/pixel_format.h"
#include "frameserver/sources/y4m_source.h"
#include "fuzz/fuzz_support.h"

namespace {

using om::fuzz::require;

const std::string name = "fuzz.y4m";

struct Reading {
    bool opened = false;
    int frames = 0;                          // frames read without error
    std::vector<std::vector<std::uint8_t>> samples;
    std::string failure;                     // why reading stopped, if not at the end
};

// Reads every frame of the stream at path, in order; a pipe until it ends.
Reading readAll(const std::string& path, om::server::Environment& env, std::size_t bytes)
{
    Reading r;
    std::shared_ptr<om::server::Y4MReader> reader;
    try {
        reader = om::server::Y4MReader::open(path, name, 4);
    } catch (const std::runtime_error& e) {
        require(std::string(e.what()).find(name) != std::string::npos, "an open error names the stream", e.what());
        r.failure = e.what();
        return r;
    }
    r.opened = true;
    const om::server::Y4MHeader& h = reader->header();
    require(om::server::sizeRefusal(h.info()).empty(), "a header of a size the host refuses");
    require(h.fpsNumerator > 0 && h.fpsDenominator > 0, "a frame rate that is not positive");
    om::server::Y4MSourceClip clip(reader);
    const VideoInfo& vi = clip.GetVideoInfo();
    const int count = reader->frameCount();
    if (!reader->isPipe()) {
        require(count >= 0 && static_cast<std::size_t>(count) * static_cast<std::size_t>(h.frameBytes()) <= bytes,
                "a file that claims more frames than its bytes hold");
    }
    for (int n = 0; reader->isPipe() || n < count; ++n) {
        try {
            const PVideoFrame f = reader->read(n, &env, vi);
            require(f->GetRowSize(PLANAR_Y) == h.width * om::server::sampleBytesOf(vi) && f->GetHeight(PLANAR_Y) == h.height,
                    "a frame of the header's size");
            r.samples.push_back(om::fuzz::samplesOf(f));
            ++r.frames;
        } catch (const om::server::EndOfStream& e) {
            require(reader->isPipe() && e.frames() == n, "the end of a pipe after the frames it gave");
            break;
        } catch (const std::runtime_error& e) {
            require(std::string(e.what()).find(name) != std::string::npos, "a read error names the stream", e.what());
            r.failure = e.what();
            break;
        }
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A pipe holds 64 KiB without a reader; longer inputs are read as files only.
    om::server::Environment env;

    const int file = memfd_create("fuzz-y4m", MFD_CLOEXEC);
    require(file >= 0, "memfd_create");
    require(write(file, data, size) == static_cast<ssize_t>(size), "writing the stream file");
    const Reading asFile = readAll("/proc/self/fd/" + std::to_string(file), env, size);
    close(file);

    if (size > 60000) return 0;
    int ends[2];
    require(pipe2(ends, O_CLOEXEC) == 0, "pipe");
    require(size == 0 || write(ends[1], data, size) == static_cast<ssize_t>(size), "writing the pipe");
    close(ends[1]);
    const Reading asPipe = readAll("/proc/self/fd/" + std::to_string(ends[0]), env, size);
    close(ends[0]);

    // A file is also refused for what only a pipe finds later (a truncated last frame).
    require(!asFile.opened || asPipe.opened, "a pipe refused what a file accepts", asPipe.failure);
    const std::size_t common = std::min(asFile.samples.size(), asPipe.samples.size());
    for (std::size_t n = 0; n < common; ++n) require(asFile.samples[n] == asPipe.samples[n], "the same frame from a file and a pipe");
    // A file whose every frame reads gives the pipe nothing more.
    if (asFile.opened && asFile.failure.empty()) require(asPipe.frames <= asFile.frames, "a pipe with frames a file lacks");
    return 0;
}
