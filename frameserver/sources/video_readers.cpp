#include "frameserver/sources/video_readers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <sched.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <thread>

namespace om::server {

namespace {

// Groups of pictures up to this long may be decoded in parallel, one group on each
// reader, when the render threads' lookahead (4 frames per thread) spans several.
// FFV1's default group is 12 pictures (its key frames reset the coder).
constexpr int denseGroup = 16;
// A parallel reader keeps the frames its group's requests may still ask for: the
// threads ask in about the order of the frames, a run of two each, and filters ask for
// the frame before.
int parallelWindow(int group)
{
    return std::clamp(group + 2, 4, 8);
}

constexpr std::int64_t mebibyte = std::int64_t{1} << 20;

int cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

} // namespace

std::shared_ptr<VideoReaders> VideoReaders::open(const std::string& path, const std::string& name,
                                                 const VideoFileOptions& options, bool frugal)
{
    std::shared_ptr<VideoReaders> r(new VideoReaders());
    auto first = std::make_unique<Reader>();
    first->options = options;
    if (frugal && options.decoderThreads == 0) first->options.decoderThreads = 1;
    first->file = VideoFile::open(path, name, first->options);
    r->path_ = path;
    r->name_ = name;
    r->options_ = options;
    r->info_ = first->file->info();
    r->sourceFormat_ = av_get_pix_fmt(r->info_.sourceFormat.c_str());
    const AVCodec* codec = avcodec_find_decoder_by_name(r->info_.codec.c_str());
    const AVCodecDescriptor* d = codec ? avcodec_descriptor_get(codec->id) : nullptr;
    r->intraCodec_ = r->info_.longestGop <= 1 || (d && (d->props & AV_CODEC_PROP_INTRA_ONLY));
    // What the decoder's choice comes to: the cores and one more, at most 16.
    r->firstThreads_ = first->options.decoderThreads == options.decoderThreads ? first->file->decoderThreads()
                                                                               : std::min(cores() + 1, 16);
    r->readerOptions_ = options;
    // Where each frame's group starts, known without asking a reader (which may be busy).
    r->groupStart_.resize(static_cast<std::size_t>(r->info_.frames));
    for (int n = 0; n < r->info_.frames; ++n) r->groupStart_[static_cast<std::size_t>(n)] = first->file->decodeStart(n);
    r->readers_.push_back(std::move(first));
    return r;
}

bool VideoReaders::parallelAt(const ReaderLimits& limits) const
{
    // Key frames only: every request is a picture of its own. Longer groups pay only
    // when the lookahead spans three of them (measured: FFV1's 12-frame groups decode
    // faster in parallel at 8 threads, slower at 4, than on one frame-threaded decoder).
    const int group = std::max(info_.longestGop, 1);
    return limits.readers > 1 && group <= denseGroup && (group <= 2 || 3 * group <= limits.window);
}

// The render threads work at most about a window ahead of the frame being written, so
// that many frames' groups are decoded at once: one reader each, and one more for the
// group coming next.
int VideoReaders::readersAt(const ReaderLimits& limits) const
{
    if (!parallelAt(limits)) return 1;
    return std::clamp(limits.window / std::max(info_.longestGop, 1) + 2, 1, limits.readers);
}

VideoFileOptions VideoReaders::optionsAt(const ReaderLimits& limits) const
{
    VideoFileOptions o = options_;
    o.quiet = true; // the first reader has said what there is to say
    const bool parallel = parallelAt(limits);
    // A reader of single pictures seeks for nearly every request, and frame threads
    // would refill their pipeline each time; one that walks a group in order gains by them.
    o.frameThreads = !parallel || info_.longestGop > 2;
    o.cacheFrames = parallel ? parallelWindow(info_.longestGop) : limits.window;
    o.cacheBytes = limits.cacheBytes;
    if (options_.decoderThreads == 0) {
        // In parallel the render threads already decode side by side; each decoder
        // gets its share of the cores beyond them.
        o.decoderThreads = parallel ? std::max(1, cores() / readersAt(limits)) : 0;
        if (limits.decoderThreads > 0)
            o.decoderThreads = o.decoderThreads > 0 ? std::min(o.decoderThreads, limits.decoderThreads)
                                                    : limits.decoderThreads;
    }
    return o;
}

std::int64_t VideoReaders::memoryAt(const ReaderLimits& limits) const
{
    const VideoFileOptions o = optionsAt(limits);
    const std::int64_t frameBytes = info_.pictureBytes;
    // A decoder's picture, with the padding decoders put round it.
    int decoded = sourceFormat_ >= 0 ? av_image_get_buffer_size(static_cast<AVPixelFormat>(sourceFormat_),
                                                                info_.width + 64, info_.height + 64, 64)
                                     : -1;
    if (decoded <= 0) decoded = static_cast<int>(std::min<std::int64_t>(INT_MAX, 4 * frameBytes));
    // Pictures kept: the decoder's own where they are 8-bit 4:2:0, else converted copies.
    const std::int64_t picture = info_.converted ? frameBytes + frameBytes / 16 : decoded;
    const std::int64_t affordable = std::max<std::int64_t>(1, o.cacheBytes / frameBytes);
    const std::int64_t kept =
        std::max<std::int64_t>(o.cacheFrames, std::min<std::int64_t>(info_.longestGop + 2, affordable));
    const int threads = o.decoderThreads > 0 ? o.decoderThreads : firstThreads_;
    // Fitted above measured peaks (1080p and 360p h264: 2.3 pictures per frame thread;
    // 1080p and 8K FFV1: 0.5): a decoder holds about 4 pictures of its own and each
    // frame thread 2.5 more, 2 and 0.6 for codecs without references (FFV1, intra),
    // besides about 1 MiB of buffers per thread.
    const double own = intraCodec_ ? 2 : 4;
    const double perThread = o.frameThreads ? (intraCodec_ ? 0.6 : 2.5) : 0.0;
    const double decoder = (own + perThread * threads) * static_cast<double>(decoded) +
                           static_cast<double>(threads) * static_cast<double>(mebibyte);
    const std::int64_t index = std::int64_t{info_.frames} * 64;
    const std::int64_t one = kept * picture + static_cast<std::int64_t>(decoder) + index;
    return readersAt(limits) * one;
}

void VideoReaders::retire(const Reader& reader)
{
    retiredPictures_ += reader.file->picturesDecoded();
}

void VideoReaders::setLimits(const ReaderLimits& limits)
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] {
        return opening_ == 0 && std::none_of(readers_.begin(), readers_.end(), [](const auto& r) { return r->busy; });
    });
    readerOptions_ = optionsAt(limits);
    maxReaders_ = readersAt(limits);
    std::vector<std::unique_ptr<Reader>> kept;
    for (auto& r : readers_) {
        const bool fits = r->options.frameThreads == readerOptions_.frameThreads &&
                          r->options.decoderThreads == readerOptions_.decoderThreads &&
                          static_cast<int>(kept.size()) < maxReaders_;
        if (!fits) {
            retire(*r);
            continue;
        }
        r->file->setCache(readerOptions_.cacheFrames, readerOptions_.cacheBytes);
        r->options.cacheFrames = readerOptions_.cacheFrames;
        r->options.cacheBytes = readerOptions_.cacheBytes;
        kept.push_back(std::move(r));
    }
    readers_ = std::move(kept);
}

// The reader for frame n: the one working in n's group of pictures (waiting for it
// when it is busy: it passes n on its way, or stands just before it), else the idle
// one that decodes the fewest pictures to reach n, a new one while fewer than the most
// are open, or else the first to become idle.
VideoReaders::Reader* VideoReaders::pick(int n, std::unique_lock<std::mutex>& lock)
{
    const int start = groupStart_[static_cast<std::size_t>(std::clamp(n, 0, info_.frames - 1))];
    for (;;) {
        Reader* best = nullptr;
        bool groupBusy = false;
        long long bestCost = LLONG_MAX;
        for (auto& r : readers_) {
            if (r->group == start) {
                if (r->busy) {
                    groupBusy = true;
                    break;
                }
                best = r.get();
                break;
            }
            if (r->busy) continue;
            // On from where it stands within n's group, or from the key frame after a seek.
            const long long onward = r->lastServed >= start && r->lastServed < n ? n - r->lastServed : LLONG_MAX;
            const long long cost = std::min<long long>(onward, n - start + 2);
            if (cost < bestCost) {
                best = r.get();
                bestCost = cost;
            }
        }
        if (groupBusy && maxReaders_ > 1) {
            idle_.wait(lock);
            // It may have kept n meanwhile.
            for (auto& r : readers_)
                if (!r->busy && r->file->cachedFrame(n)) {
                    r->busy = true;
                    return r.get();
                }
            continue;
        }
        if (best) {
            best->busy = true;
            best->group = start;
            return best;
        }
        if (static_cast<int>(readers_.size()) + opening_ < maxReaders_) {
            ++opening_;
            const VideoFileOptions o = readerOptions_;
            lock.unlock();
            auto reader = std::make_unique<Reader>();
            reader->options = o;
            reader->busy = true;
            reader->group = start;
            try {
                reader->file = VideoFile::open(path_, name_, o);
                const VideoFileInfo& i = reader->file->info();
                if (i.frames != info_.frames || i.width != info_.width || i.height != info_.height)
                    throw std::runtime_error(name_ + ": the file has changed since it was opened");
            } catch (...) {
                lock.lock();
                --opening_;
                idle_.notify_all();
                throw;
            }
            lock.lock();
            --opening_;
            readers_.push_back(std::move(reader));
            return readers_.back().get();
        }
        idle_.wait(lock);
    }
}

std::shared_ptr<const Picture> VideoReaders::frame(int n)
{
    std::unique_lock lock(mutex_);
    // A picture an idle reader already has costs nothing.
    for (auto& r : readers_)
        if (!r->busy)
            if (auto picture = r->file->cachedFrame(n)) return picture;
    Reader* reader = pick(n, lock);
    lock.unlock();
    std::shared_ptr<const Picture> picture;
    try {
        picture = reader->file->frame(n);
    } catch (...) {
        lock.lock();
        reader->busy = false;
        reader->lastServed = -1;
        reader->group = -1;
        idle_.notify_all();
        throw;
    }
    lock.lock();
    reader->busy = false;
    reader->lastServed = n;
    idle_.notify_all();
    return picture;
}

int VideoReaders::readersOpen() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(readers_.size());
}

std::int64_t VideoReaders::picturesDecoded() const
{
    std::vector<std::shared_ptr<VideoFile>> files;
    std::int64_t total;
    {
        // Not held while asking: a reader busy decoding holds its own lock meanwhile.
        std::lock_guard lock(mutex_);
        total = retiredPictures_;
        for (const auto& r : readers_) files.push_back(r->file);
    }
    for (const auto& f : files) total += f->picturesDecoded();
    return total;
}

} // namespace om::server
