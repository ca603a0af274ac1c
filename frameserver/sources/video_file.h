#pragma once
// Frame-accurate reading of any file the system's FFmpeg libraries decode.
//
// Opening a file reads every packet of its video stream once, without decoding, to
// learn where each frame is and which packets are key frames; frame n is then the
// n-th picture in presentation order, however it is reached. Where the packets' times
// do not give that order, or the file is cut short, the decoder's own output settles
// it: the file (or its end) is decoded once when opened. A request seeks to the
// last key frame from which frame n can be decoded and decodes forward, unless the
// decoder already stands before n in that stretch; every picture decoded on the way
// is kept in a cache of recent frames, so reading in order, backwards within a group
// of pictures, or from several threads decodes each picture about once.
//
// Pictures come out in a format of the host's (see video_formats.h); any other is
// converted (when allowed).
// One reader serves every clip and thread of a run; requests take turns on its decoder.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "frameserver/graph/clip_properties.h"
#include "host/video_info.h"

namespace om::server {

// One decoded picture: planes Y, U, V (G, B, R for planar RGB; Y alone, the others null,
// for greyscale) with their pitches in bytes. It stays valid while held, whatever the
// reader does meanwhile.
struct Picture {
    const std::uint8_t* planes[3] = {};
    int pitches[3] = {};
    // What the decoder says of this picture, in the codes of ITU-T H.273 (the matrix,
    // primaries and transfer), -1 where it says nothing: its range (0 full, 1 limited),
    // chroma siting (0 left, 1 centre, 2 top left, 3 top, 4 bottom left, 5 bottom) and
    // fields (0 progressive, 1 bottom first, 2 top first), as the frame properties of
    // the same names (_ColorRange, _Matrix, ...) take them.
    int colorRange = -1, matrix = -1, primaries = -1, transfer = -1, chromaLocation = -1, fieldBased = -1;
    virtual ~Picture() = default;
};

struct VideoFileOptions {
    bool convert = true;   // false: refuse any format that would be converted
    // true: every format of video_formats.h as it is; false: 8-bit 4:2:0 only.
    bool allFormats = false;
    int decoderThreads = 0; // 0: as many as the decoder likes
    int cacheFrames = 16;  // at least this many recent pictures are kept
    std::string protocols;  // protocols allowed beyond plain files ("http,https"); see VideoInput
    bool playlist = false;  // a playlist may open the files it names in its folder or below
    std::int64_t cacheBytes = std::int64_t{256} << 20; // beyond cacheFrames, a group of pictures within this
    // false: the decoder's threads share each picture (slices) and never work on
    // several pictures at once, so a seek costs no refill of the decoder's pipeline.
    bool frameThreads = true;
    bool quiet = false; // no note on standard error about converting (another reader of a file already opened)
};

struct VideoFileInfo {
    int width = 0, height = 0;
    int frames = 0;
    unsigned fpsNumerator = 25, fpsDenominator = 1;
    ClipProperties properties;
    std::string codec;        // "h264", "ffv1", ...
    std::string sourceFormat; // the decoder's pixel format, "yuv420p10le", ...
    std::string format = "yuv420p"; // the pictures' (the source's unless converted)
    int pixelType = VideoInfo::CS_YV12; // the host's for that format
    std::int64_t pictureBytes = 0; // of one picture's samples
    bool converted = false;
    int longestGop = 0;       // packets from one key frame to the next, at most
};

class VideoFile {
public:
    // Throws std::runtime_error naming `name`. Says on standard error when it converts,
    // and shows progress when indexing takes long.
    static std::shared_ptr<VideoFile> open(const std::string& path, const std::string& name,
                                           const VideoFileOptions& options);
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    const VideoFileInfo& info() const;

    // Frame n (0 <= n < frames). Throws std::runtime_error when it cannot be decoded.
    std::shared_ptr<const Picture> frame(int n);

    // The frame decoding starts from to reach frame n after a seek (its key frame).
    int decodeStart(int n) const;

    // Frame n if it is among the recent pictures and no request is decoding; else null.
    std::shared_ptr<const Picture> cachedFrame(int n) const;
    // Keeps at least `frames` recent pictures, and a group of pictures within `bytes`.
    void setCache(int frames, std::int64_t bytes);
    // The threads the decoder works with (what the decoder's choice came to).
    int decoderThreads() const;

    // Pictures the decoder produced, packets given to it and seeks made since the file
    // was indexed (for the benchmarks).
    std::int64_t picturesDecoded() const;
    std::int64_t packetsDecoded() const;
    std::int64_t seeks() const;

    struct State;

private:
    explicit VideoFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace om::server
