#pragma once
// One video file read by as many decoders at once as pays.
//
// A file whose pictures are all, or nearly all, key frames (intra-only codecs such as
// FFV1, short groups of pictures) is decoded in parallel: each request goes to a reader
// of its own, preferably one that stands just before the frame, and readers are opened
// (each with its own index and decoder) as concurrent requests need them. Their
// decoders use slice threads only, so a seek never waits for a pipeline to refill, and
// share the cores with the render threads that call them. Any other file has one
// reader, whose decoder's own threads do the work in parallel while requests take turns.
//
// The memory the readers may take is known beforehand (memoryAt), and the limits that
// bound it are applied between renders (setLimits).

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frameserver/sources/video_file.h"

namespace om::server {

struct ReaderLimits {
    int readers = 1;        // requests decoded at once, at most (the render threads)
    int window = 16;        // recent pictures one reader keeps for the threads' overlapping requests
    std::int64_t cacheBytes = std::int64_t{256} << 20; // beyond the window, a group of pictures within this
    int decoderThreads = 0; // 0: the decoder's choice; VideoSource's threads= wins when given
};

class VideoReaders {
public:
    // Opens the first reader (see VideoFile::open, whose errors it throws); frugal: with
    // one decoder thread where the decoder's choice was asked (limits follow).
    static std::shared_ptr<VideoReaders> open(const std::string& path, const std::string& name,
                                              const VideoFileOptions& options, bool frugal = false);

    const VideoFileInfo& info() const { return info_; }
    // Frame n (0 <= n < frames), from any thread.
    std::shared_ptr<const Picture> frame(int n);

    // Applies new limits; waits for requests under way. Readers whose decoder no longer
    // fits them are closed (and opened again as requests need them).
    void setLimits(const ReaderLimits& limits);
    // The most memory the readers take under these limits, in bytes (an estimate that
    // errs high: decoders' own frames and buffers, the pictures kept).
    std::int64_t memoryAt(const ReaderLimits& limits) const;

    // True when requests are decoded in parallel under these limits.
    bool parallelAt(const ReaderLimits& limits) const;
    int readersOpen() const;
    std::int64_t picturesDecoded() const; // by every reader, those closed included

private:
    struct Reader {
        std::shared_ptr<VideoFile> file;
        VideoFileOptions options; // what it was opened with
        bool busy = false;
        int lastServed = -1;      // the last frame it decoded for a request
        int group = -1;           // the key frame of the group it works in
    };

    VideoReaders() = default;
    VideoFileOptions optionsAt(const ReaderLimits& limits) const;
    int readersAt(const ReaderLimits& limits) const;
    Reader* pick(int n, std::unique_lock<std::mutex>& lock);
    void retire(const Reader& reader);

    std::string path_, name_;
    VideoFileOptions options_; // as VideoSource asked
    VideoFileInfo info_;
    int sourceFormat_ = -1;    // the decoder's pixel format
    int firstThreads_ = 1;
    bool intraCodec_ = false;  // pictures refer to no others (FFV1, intra-only codecs)
    std::vector<int> groupStart_; // by frame: the frame decoding starts from after a seek     // what the first reader's decoder came to with the decoder's choice

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<std::unique_ptr<Reader>> readers_;
    int opening_ = 0;
    int maxReaders_ = 1;
    VideoFileOptions readerOptions_; // for readers opened from now on
    std::int64_t retiredPictures_ = 0;
};

} // namespace om::server
