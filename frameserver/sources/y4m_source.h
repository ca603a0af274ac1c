#pragma once
// Reading YUV4MPEG2 files and pipes.
//
// A file is read with random access: its frames are located once when it is opened
// (by arithmetic when every FRAME line is bare, by a scan otherwise), so a truncated
// file is refused before anything is rendered. A pipe is read in order and keeps a
// window of its most recent frames, enough for frames rendered in parallel and for
// filters that read the previous frame; its length is unknown until it ends.
//
// One reader may serve several clips on several threads.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frameserver/sinks/fd_io.h"
#include "frameserver/sources/y4m_format.h"
#include "frameserver/graph/video_only_clip.h"
#include "host/clip.h"
#include "host/environment.h"

namespace om::server {

class Y4MReader {
public:
    // path "-" reads standard input. name is used in messages. Throws std::runtime_error.
    static std::shared_ptr<Y4MReader> open(const std::string& path, const std::string& name, int pipeWindow);
    ~Y4MReader();
    Y4MReader(const Y4MReader&) = delete;
    Y4MReader& operator=(const Y4MReader&) = delete;

    const Y4MHeader& header() const { return header_; }
    bool isPipe() const { return pipe_ != nullptr; }
    // The number of frames; unknownLength for a pipe.
    int frameCount() const;
    // Frame n (0 <= n < frameCount) as a new frame of vi's format. A pipe throws
    // EndOfStream past its end, and std::runtime_error for frames older than its window.
    PVideoFrame read(int n, IScriptEnvironment* env, const VideoInfo& vi);
    // A pipe keeps this many recent frames from now on (at least 2); a file ignores it.
    void setPipeWindow(int frames);

private:
    Y4MReader() = default;
    void locateFrames(std::int64_t fileSize, std::int64_t dataStart);
    PVideoFrame readFromFile(int n, IScriptEnvironment* env, const VideoInfo& vi);
    PVideoFrame readFromPipe(int n, IScriptEnvironment* env, const VideoInfo& vi);

    int fd_ = -1;
    bool ownsFd_ = false;
    std::string name_;
    Y4MHeader header_;
    std::int64_t frameBytes_ = 0;

    // Files: either a constant stride from dataStart_ with bare FRAME lines, or the
    // offset of every frame's samples.
    std::int64_t dataStart_ = 0;
    std::int64_t stride_ = 0;
    int frames_ = 0;
    std::vector<std::int64_t> sampleOffsets_;

    // Pipes.
    struct Pipe {
        std::mutex mutex;
        std::unique_ptr<BufferedReader> reader;
        std::vector<std::shared_ptr<std::vector<std::uint8_t>>> window; // frame k at k % size
        int next = 0;      // first frame not read yet
        int length = -1;   // known once the stream has ended
        std::string failure; // a read that failed stays failed
    };
    std::unique_ptr<Pipe> pipe_;
};

// The clip of a reader. Frame numbers below 0 read frame 0 and, for files, numbers
// past the end read the last frame.
class Y4MSourceClip : public VideoOnlyClip {
public:
    explicit Y4MSourceClip(std::shared_ptr<Y4MReader> reader);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

private:
    std::shared_ptr<Y4MReader> reader_;
};

} // namespace om::server
