/*
 * Reads YUV4MPEG2 streams from files and pipes and serves them as a clip. Opening parses the
 * header and picks one of two ways of working. A regular file has its frames located at once, by
 * arithmetic or from a table of offsets, and is then read at any position without a lock. A pipe
 * can only be read forwards, so requests take turns under a mutex and the latest frames stay in a
 * ring of buffers, where frame k has slot k modulo the ring's size. The clip passes its requests
 * to the reader and adds the header's frame properties.
 */
#include "frameserver/sources/y4m_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "frameserver/env/environment.h"
#include "frameserver/env/errors.h"
#include "frameserver/env/frame_properties.h"
#include "frameserver/env/limits.h"
#include "frameserver/sources/packed_planes.h"

namespace om::server {

namespace {

constexpr char bareFrameLine[] = "FRAME\n";
// The array above also holds a terminating null, so its sizeof is 7; reads and comparisons must
// use this length.
constexpr std::int64_t bareFrameLineBytes = 6;

std::string truncated(const std::string& name, int frame, std::int64_t have, std::int64_t want)
{
    return name + ": the stream is truncated: frame " + std::to_string(frame) + " has " + std::to_string(have) +
           " of its " + std::to_string(want) + " bytes";
}

} // namespace

// The descriptor is stored in the reader as soon as it exists, so when a later check throws, the
// destructor closes it.
std::shared_ptr<Y4MReader> Y4MReader::open(const std::string& path, const std::string& name, int pipeWindow)
{
    std::shared_ptr<Y4MReader> r(new Y4MReader());
    r->name_ = name;
    if (path == "-") {
        // ownsFd_ is not set on this path, because standard input belongs to the process and must
        // stay open after the reader is gone.
        r->fd_ = STDIN_FILENO;
        if (isatty(r->fd_))
            throw std::runtime_error(name + ": standard input is a terminal; pipe a YUV4MPEG2 stream into ombrel");
    } else {
        r->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (r->fd_ < 0) throw std::runtime_error("cannot open " + name + ": " + systemReason(errno));
        r->ownsFd_ = true;
    }
    struct stat st {};
    if (fstat(r->fd_, &st) != 0) throw std::runtime_error("cannot read " + name + ": " + systemReason(errno));
    if (S_ISDIR(st.st_mode)) throw std::runtime_error(name + " is a folder, not a YUV4MPEG2 file");

    // Standard input may itself be a redirected file, so the kind of descriptor decides here, not
    // the path. Whatever cannot seek is treated as a pipe.
    const bool regular = S_ISREG(st.st_mode) && lseek(r->fd_, 0, SEEK_CUR) >= 0;
    std::string line;
    if (regular) {
        // The header is read at its own offset so that standard input redirected from
        // a file is read from wherever it starts.
        const std::int64_t start = lseek(r->fd_, 0, SEEK_CUR);
        // The extra byte leaves room for the newline after a header of the greatest length, 4096
        // bytes.
        std::vector<std::uint8_t> head(y4mMaxHeaderLine + 1);
        const std::size_t got = readAt(r->fd_, head.data(), head.size(), start, name);
        if (got == 0) throw std::runtime_error(name + " is empty, not a YUV4MPEG2 stream");
        const auto* nl = static_cast<const std::uint8_t*>(std::memchr(head.data(), '\n', got));
        line.assign(reinterpret_cast<const char*>(head.data()), nl ? static_cast<std::size_t>(nl - head.data()) : got);
        // Parsed before the missing newline is reported, so that a file of another kind is told it
        // is not YUV4MPEG2 rather than that its line is too long.
        r->header_ = parseY4MHeader(line, name);
        if (!nl)
            throw std::runtime_error(name + ": the header line is not ended by a newline within " +
                                     std::to_string(y4mMaxHeaderLine) + " bytes");
        r->frameBytes_ = r->header_.frameBytes();
        // The 1 is the newline: a 40-byte header at the start of a file puts the first FRAME line
        // at offset 41.
        r->locateFrames(st.st_size, start + static_cast<std::int64_t>(line.size()) + 1);
        return r;
    }

    auto pipe = std::make_unique<Pipe>();
    pipe->reader = std::make_unique<BufferedReader>(r->fd_, name);
    bool have = false;
    try {
        have = pipe->reader->readLine(line, y4mMaxHeaderLine, "the header line");
    } catch (const std::runtime_error&) {
        // A line that begins like a YUV4MPEG2 header is one that really went wrong, so its own
        // error is passed on.
        if (line.compare(0, 9, "YUV4MPEG2") == 0) throw;
        have = true; // something else altogether: the header check says what
    }
    if (!have) throw std::runtime_error(name + " is empty, not a YUV4MPEG2 stream");
    r->header_ = parseY4MHeader(line, name);
    r->frameBytes_ = r->header_.frameBytes();
    pipe->window.resize(static_cast<std::size_t>(std::max(pipeWindow, 2)));
    r->pipe_ = std::move(pipe);
    return r;
}

void Y4MReader::setPipeWindow(int frames)
{
    if (!pipe_) return;
    // The ring's size takes part in every slot calculation, so it may only change while no request
    // is reading the pipe.
    const std::lock_guard lock(pipe_->mutex);
    // Frame k lives in slot k % size: keep the most recent frames where they belong.
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> window(static_cast<std::size_t>(std::max(frames, 2)));
    const int size = static_cast<int>(window.size()), old = static_cast<int>(pipe_->window.size());
    // With next at 10 and the ring shrinking from 8 slots to 4, frames 6 to 9 are kept, and frame
    // 6 moves from slot 6 to slot 2. The lower bound of 0 covers a stream that has only just
    // begun.
    for (int k = std::max(pipe_->next - std::min(size, old), 0); k < pipe_->next; ++k)
        window[static_cast<std::size_t>(k % size)] = std::move(pipe_->window[static_cast<std::size_t>(k % old)]);
    pipe_->window = std::move(window);
}

Y4MReader::~Y4MReader()
{
    if (ownsFd_) ::close(fd_);
}

// Sets either stride_ or sampleOffsets_; readFromFile takes a stride above zero as the sign that
// frames are evenly spaced.
void Y4MReader::locateFrames(std::int64_t fileSize, std::int64_t dataStart)
{
    dataStart_ = dataStart;
    const std::int64_t body = fileSize - dataStart;
    if (body <= 0) throw std::runtime_error(name_ + " holds no frames");

    // Usual case: every frame is "FRAME\n" and its samples, so frame n is found by arithmetic.
    char first[bareFrameLineBytes];
    const std::size_t got = readAt(fd_, reinterpret_cast<std::uint8_t*>(first), sizeof first, dataStart, name_);
    const std::int64_t stride = bareFrameLineBytes + frameBytes_;
    // Only the first FRAME line is looked at here; readFromFile compares the others as they are
    // read. With 460800 bytes of samples the stride is 460806, so a body of 4608060 bytes holds 10
    // frames. A remainder means longer FRAME lines or a file cut short, and both need the walk.
    if (got == sizeof first && std::memcmp(first, bareFrameLine, sizeof first) == 0 && body % stride == 0 &&
        body / stride <= INT_MAX - 1) {
        stride_ = stride;
        frames_ = static_cast<int>(body / stride);
        return;
    }

    // Otherwise walk the FRAME lines, which also finds where a file is cut short.
    std::int64_t pos = dataStart;
    std::vector<std::uint8_t> buf(1024);
    while (pos < fileSize) {
        const int frame = static_cast<int>(sampleOffsets_.size());
        if (frame == INT_MAX - 1) throw std::runtime_error(name_ + " holds too many frames");
        // Only the FRAME line is wanted, so each step reads 1024 bytes and then jumps over the
        // samples.
        const std::size_t n = readAt(fd_, buf.data(), buf.size(), pos, name_);
        const auto* nl = static_cast<const std::uint8_t*>(std::memchr(buf.data(), '\n', n));
        const std::string line(reinterpret_cast<const char*>(buf.data()),
                               nl ? static_cast<std::size_t>(nl - buf.data()) : std::min<std::size_t>(n, 64));
        // A file that ends in "FRA" was cut inside a FRAME line and is reported as truncated,
        // while other text goes to the usual check.
        const bool cut = !nl && n < buf.size() && std::string_view("FRAME ").substr(0, line.size()) == line;
        if (!cut) checkY4MFrameLine(line, name_, frame);
        if (!nl) {
            if (cut)
                throw std::runtime_error(name_ + ": the stream is truncated inside the FRAME line of frame " +
                                         std::to_string(frame));
            throw std::runtime_error(name_ + ": the FRAME line of frame " + std::to_string(frame) +
                                     " is longer than " + std::to_string(buf.size()) + " bytes");
        }
        const std::int64_t samples = pos + static_cast<std::int64_t>(line.size()) + 1;
        // Checked before the offset is stored, so the table lists only frames whose samples lie
        // wholly within the file.
        if (samples + frameBytes_ > fileSize) throw std::runtime_error(truncated(name_, frame, fileSize - samples, frameBytes_));
        sampleOffsets_.push_back(samples);
        pos = samples + frameBytes_;
    }
    frames_ = static_cast<int>(sampleOffsets_.size());
}

int Y4MReader::frameCount() const
{
    // The length of a pipe shows only when it ends, and readFromPipe then reports it by throwing
    // EndOfStream.
    return pipe_ ? unknownLength : frames_;
}

PVideoFrame Y4MReader::read(int n, IScriptEnvironment* env, const VideoInfo& vi)
{
    return pipe_ ? readFromPipe(n, env, vi) : readFromFile(n, env, vi);
}

// Threads can read at the same time because each call passes its own offset and the frame
// positions do not change after opening.
PVideoFrame Y4MReader::readFromFile(int n, IScriptEnvironment* env, const VideoInfo& vi)
{
    PVideoFrame f = newFrameToOverwrite(env, vi);
    std::vector<iovec> parts;
    parts.reserve(8);
    char line[bareFrameLineBytes];
    std::int64_t offset;
    // For example, with the data at 41 and a stride of 460806, frame 2 starts at 921653.
    if (stride_ > 0) {
        // The FRAME line is read with the samples and checked afterwards.
        offset = dataStart_ + stride_ * n;
        parts.push_back({line, sizeof line});
    } else {
        offset = sampleOffsets_[static_cast<std::size_t>(n)];
    }
    // The samples go straight into the frame's planes. These parts must come after the FRAME
    // line's, since the list is filled in file order.
    writablePlaneParts(f, parts);
    const std::size_t want = static_cast<std::size_t>(frameBytes_) + (stride_ > 0 ? sizeof line : 0);
    const std::size_t got = readAt(fd_, parts, offset, name_);
    if (got < want) // the file shrank since it was opened
        throw std::runtime_error(truncated(name_, n, static_cast<std::int64_t>(got), static_cast<std::int64_t>(want)));
    if (stride_ > 0 && std::memcmp(line, bareFrameLine, sizeof line) != 0)
        checkY4MFrameLine(std::string(line, sizeof line - 1), name_, n);
    return f;
}

PVideoFrame Y4MReader::readFromPipe(int n, IScriptEnvironment* env, const VideoInfo& vi)
{
    Pipe& p = *pipe_;
    std::shared_ptr<std::vector<std::uint8_t>> samples;
    {
        // Held while the pipe is read, so that lines and samples are taken in stream order by one
        // thread at a time.
        std::lock_guard lock(p.mutex);
        const int size = static_cast<int>(p.window.size());
        // Frames read before a failure are still served: other threads may want them.
        if (!p.failure.empty() && n >= p.next) throw std::runtime_error(p.failure);
        // Once the end has been seen, later requests past it are answered from the stored length
        // without touching the pipe.
        if (p.length >= 0 && n >= p.length) throw EndOfStream(p.length);
        // With 10 frames read and a ring of 4, frame 5 is refused.
        if (n < p.next - size)
            throw std::runtime_error(name_ + ": frame " + std::to_string(n) +
                                     " is no longer available: a pipe is read once and only its last " +
                                     std::to_string(size) + " frames are kept; read from a file for random access");
        try {
            std::string line;
            // Frames on the way to n are read and kept too: if 5 is next and 7 is asked for, 5, 6
            // and 7 are all read. For a frame already passed the loop does not run.
            while (p.next <= n) {
                if (!p.reader->readLine(line, 1024, "the FRAME line of frame " + std::to_string(p.next))) {
                    p.length = p.next;
                    throw EndOfStream(p.length);
                }
                checkY4MFrameLine(line, name_, p.next);
                auto& slot = p.window[static_cast<std::size_t>(p.next % size)];
                // A buffer still being copied out by another thread is left to it.
                if (!slot || slot.use_count() > 1)
                    slot = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(frameBytes_));
                const std::size_t got = p.reader->read(slot->data(), slot->size());
                if (got < slot->size())
                    throw std::runtime_error(truncated(name_, p.next, static_cast<std::int64_t>(got), frameBytes_));
                // Counted only once its samples are complete, so after a failure in frame k,
                // requests from k onwards meet the stored failure.
                ++p.next;
            }
        } catch (const EndOfStream&) {
            // Reaching the end is no failure: caught here, it never gets into p.failure, and
            // p.length answers later requests.
            throw;
        } catch (const std::exception& e) {
            // After an error the place in the stream is lost, perhaps in the middle of a frame, so
            // the message is kept for later requests instead of reading on.
            p.failure = e.what();
            throw;
        }
        // This second reference keeps the buffer alive after the lock is released and makes the
        // reading loop allocate a new one rather than overwrite it.
        samples = p.window[static_cast<std::size_t>(n % size)];
    }
    // The copy is done outside the lock, so another thread can read on from the pipe meanwhile.
    PVideoFrame f = newFrameToOverwrite(env, vi);
    copyPackedPlanes(f, samples->data());
    return f;
}

Y4MSourceClip::Y4MSourceClip(std::shared_ptr<Y4MReader> reader) : reader_(std::move(reader))
{
    const Y4MHeader& h = reader_->header();
    vi_.width = h.width;
    vi_.height = h.height;
    vi_.fps_numerator = h.fpsNumerator;
    vi_.fps_denominator = h.fpsDenominator;
    vi_.num_frames = reader_->frameCount();
    vi_.pixel_type = h.pixelType;
}

PVideoFrame Y4MSourceClip::GetFrame(int n, IScriptEnvironment* env)
{
    // For a file this repeats the last frame past the end. For a pipe num_frames is unknownLength,
    // so the true end comes from read as EndOfStream.
    n = std::clamp(n, 0, vi_.num_frames - 1);
    PVideoFrame f = reader_->read(n, env, vi_);
    // The properties come from the stream header alone; parameters on a FRAME line do not alter
    // them.
    describeY4MFrame(reader_->header(), n, propertiesOf(*f));
    return f;
}

} // namespace om::server
