#include "frameserver/sources/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <vector>

#include "frameserver/env/limits.h"

namespace om::server {

namespace {

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string formatName(int format)
{
    const char* n = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return n ? n : "an unknown pixel format";
}

bool isPlain420(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

bool isRgbOrGrey(int format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return d && ((d->flags & AV_PIX_FMT_FLAG_RGB) || d->nb_components <= 2);
}

// Where a packet sits in the stream, in the order the demuxer gives packets.
struct PacketEntry {
    std::int64_t pts, dts, pos;
    bool key;
    int frame; // its picture's number in presentation order; -1 for a packet the demuxer marks discarded
};

// A picture as the decoder gave it (no copy), or converted into a frame of our own.
struct AvPicture : Picture {
    AVFrame* frame = av_frame_alloc();
    ~AvPicture() override { av_frame_free(&frame); }
};

// The cost of seeking is a decoder flush; every picture is kept where memory allows.
constexpr std::int64_t cacheBudgetBytes = std::int64_t{256} << 20;

} // namespace

struct VideoFile::State {
    std::mutex mutex;
    std::string name;
    VideoFileOptions options;
    VideoFileInfo info;

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    int stream = -1;

    std::vector<PacketEntry> packets;     // in demuxing order
    std::vector<int> packetOfFrame;       // frame number -> packet
    std::vector<std::int64_t> framePts;   // presentation times, ascending; empty when unusable

    // The decoder's position: it has been given packets [runStart, nextPacket).
    bool active = false;
    bool draining = false;
    int nextPacket = 0;
    int runFirstFrame = 0; // pictures before the run's key frame are not trusted
    int lastOutput = -1;
    int outputsInRun = 0;

    std::map<int, std::shared_ptr<const Picture>> cache;
    std::deque<int> cacheOrder;
    std::size_t cacheCapacity = 16;
    int lastFormat = AV_PIX_FMT_NONE;
    FieldOrder firstPictureFields = FieldOrder::Progressive; // what the first picture says

    std::int64_t decoded = 0, sent = 0, seeks = 0;

    ~State()
    {
        sws_freeContext(sws);
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    [[noreturn]] void fail(const std::string& why) const { throw std::runtime_error(name + ": " + why); }

    std::int64_t frameBytes() const { return std::int64_t{info.width} * info.height * 3 / 2; }

    void openStream(const std::string& path);
    void buildIndex();
    void numberFrames();
    bool readPacket();
    void seekTo(int key);
    int keyPacketFor(int n) const;
    int numberOf(const AVFrame* f) const;
    void keep(const AVFrame* f, int number);
    std::shared_ptr<const Picture> decode(int n);
};

void VideoFile::State::openStream(const std::string& path)
{
    int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (r < 0) {
        if (r == AVERROR(ENOENT)) fail("no such file");
        if (r == AVERROR_INVALIDDATA) fail("not a video file the FFmpeg libraries can read");
        fail("cannot open it: " + avError(r));
    }
    r = avformat_find_stream_info(format, nullptr);
    if (r < 0) fail("cannot read its streams: " + avError(r));
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream == AVERROR_STREAM_NOT_FOUND) fail("holds no video stream");
    if (stream < 0 || !decoder) fail("has no decoder for its video stream in this system's FFmpeg libraries");
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;

    AVStream* st = format->streams[stream];
    codec = avcodec_alloc_context3(decoder);
    packet = av_packet_alloc();
    picture = av_frame_alloc();
    if (!codec || !packet || !picture) throw std::bad_alloc();
    r = avcodec_parameters_to_context(codec, st->codecpar);
    if (r < 0) fail("cannot set up its decoder: " + avError(r));
    codec->thread_count = options.decoderThreads;
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    codec->pkt_timebase = st->time_base;
    r = avcodec_open2(codec, decoder, nullptr);
    if (r < 0) fail("cannot open its " + std::string(decoder->name) + " decoder: " + avError(r));

    info.codec = decoder->name;
    info.width = st->codecpar->width;
    info.height = st->codecpar->height;
    const std::string bad = checkFrameSize(info.width, info.height);
    if (!bad.empty())
        fail(bad + (info.width > 0 && info.height > 0 && (info.width % 2 || info.height % 2)
                        ? " (crop it with ffmpeg -vf crop=trunc(iw/2)*2:trunc(ih/2)*2)"
                        : ""));

    AVRational rate = st->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        int num = 0, den = 0;
        av_reduce(&num, &den, rate.num, rate.den, INT_MAX);
        info.fpsNumerator = static_cast<unsigned>(num);
        info.fpsDenominator = static_cast<unsigned>(den);
    }
}

void VideoFile::State::buildIndex()
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto lastNote = start;
    bool noted = false;
    const std::int64_t size = format->pb ? avio_size(format->pb) : -1;
    int r;
    while ((r = av_read_frame(format, packet)) >= 0) {
        if (packet->stream_index == stream)
            packets.push_back({packet->pts, packet->dts, packet->pos, (packet->flags & AV_PKT_FLAG_KEY) != 0,
                               (packet->flags & AV_PKT_FLAG_DISCARD) ? -1 : 0});
        av_packet_unref(packet);
        if (packets.size() >= static_cast<std::size_t>(INT_MAX - 1)) fail("holds too many frames");
        // Long indexing says what it is doing, about once a second.
        if ((packets.size() & 255) == 0) {
            const auto now = Clock::now();
            if (now - lastNote >= std::chrono::seconds(1)) {
                lastNote = now;
                noted = true;
                const std::int64_t at = format->pb ? avio_tell(format->pb) : -1;
                if (size > 0 && at >= 0)
                    std::fprintf(stderr, "VideoSource: indexing %s: %d%%, %zu frames so far\n", name.c_str(),
                                 static_cast<int>(100 * at / size), packets.size());
                else
                    std::fprintf(stderr, "VideoSource: indexing %s: %zu frames so far\n", name.c_str(), packets.size());
            }
        }
    }
    if (r != AVERROR_EOF && packets.empty()) fail("cannot read it: " + avError(r));
    if (noted)
        std::fprintf(stderr, "VideoSource: indexed %s: %zu frames in %.1f s\n", name.c_str(), packets.size(),
                     std::chrono::duration<double>(Clock::now() - start).count());
    numberFrames();
    if (info.frames == 0) fail("holds no video frames");

    int gop = 0, longest = 0;
    for (const PacketEntry& p : packets) {
        gop = p.key ? 1 : gop + 1;
        longest = std::max(longest, gop);
    }
    info.longestGop = longest;
    const std::int64_t affordable = std::max<std::int64_t>(1, cacheBudgetBytes / frameBytes());
    cacheCapacity = static_cast<std::size_t>(
        std::max<std::int64_t>(options.cacheFrames, std::min<std::int64_t>(longest + 2, affordable)));
}

// Presentation order comes from the packets' times when every picture has a distinct
// one; otherwise pictures are taken to come out in the order they are stored.
void VideoFile::State::numberFrames()
{
    std::vector<std::int64_t> times;
    bool usable = true;
    for (const PacketEntry& p : packets) {
        if (p.frame < 0) continue;
        const std::int64_t t = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
        if (t == AV_NOPTS_VALUE) usable = false;
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    if (usable && std::adjacent_find(times.begin(), times.end()) != times.end()) usable = false;
    info.frames = static_cast<int>(times.size());
    packetOfFrame.assign(times.size(), 0);
    int stored = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        PacketEntry& p = packets[i];
        if (p.frame < 0) continue;
        if (usable) {
            const std::int64_t t = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
            p.frame = static_cast<int>(std::lower_bound(times.begin(), times.end(), t) - times.begin());
        } else {
            p.frame = stored;
        }
        ++stored;
        packetOfFrame[static_cast<std::size_t>(p.frame)] = static_cast<int>(i);
    }
    if (usable) framePts = std::move(times);
}

bool VideoFile::State::readPacket()
{
    for (;;) {
        av_packet_unref(packet);
        const int r = av_read_frame(format, packet);
        if (r < 0) return false;
        if (packet->stream_index == stream) return true;
    }
}

// The last key frame at or before n's packet whose picture does not come after n: a
// picture shown before its key frame (an open group) needs the group before it.
int VideoFile::State::keyPacketFor(int n) const
{
    for (int i = packetOfFrame[static_cast<std::size_t>(n)]; i >= 0; --i) {
        const PacketEntry& p = packets[static_cast<std::size_t>(i)];
        if (p.key && p.frame >= 0 && p.frame <= n) return i;
    }
    return 0;
}

void VideoFile::State::seekTo(int key)
{
    ++seeks;
    avcodec_flush_buffers(codec);
    active = true;
    draining = false;
    lastOutput = -1;
    outputsInRun = 0;
    const PacketEntry& target = packets[static_cast<std::size_t>(key)];
    runFirstFrame = target.frame >= 0 ? target.frame : 0;

    auto matches = [&] {
        if (target.pos >= 0 && packet->pos >= 0) return packet->pos == target.pos;
        return packet->pts == target.pts && packet->dts == target.dts;
    };
    // Demuxers seek to a key frame at or before the time asked; the packet is then
    // found by its position. A demuxer that lands elsewhere is read from the start.
    const std::int64_t time = target.dts != AV_NOPTS_VALUE ? target.dts : target.pts;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool fromStart = attempt == 1 || key == 0 || time == AV_NOPTS_VALUE;
        int r;
        if (fromStart) {
            const PacketEntry& first = packets.front();
            const std::int64_t t = first.dts != AV_NOPTS_VALUE ? first.dts : first.pts;
            r = t != AV_NOPTS_VALUE ? av_seek_frame(format, stream, t, AVSEEK_FLAG_BACKWARD) : -1;
            if (r < 0) r = avformat_seek_file(format, -1, INT64_MIN, 0, 0, 0);
            if (r < 0) r = av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
        } else {
            r = av_seek_frame(format, stream, time, AVSEEK_FLAG_BACKWARD);
        }
        if (r < 0) {
            if (fromStart) fail("cannot seek back to its start: " + avError(r));
            continue;
        }
        const std::size_t limit = fromStart ? packets.size() + 1 : static_cast<std::size_t>(4 * info.longestGop + 64);
        for (std::size_t read = 0; read < limit && readPacket(); ++read) {
            if (!matches()) continue;
            ++sent;
            const int s = avcodec_send_packet(codec, packet);
            if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) fail("cannot decode it: " + avError(s));
            nextPacket = key + 1;
            return;
        }
        if (fromStart) break;
    }
    fail("cannot find frame " + std::to_string(runFirstFrame) + "'s packet again; the file may have changed since it was opened");
}

int VideoFile::State::numberOf(const AVFrame* f) const
{
    const std::int64_t t = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
    if (!framePts.empty() && t != AV_NOPTS_VALUE) {
        const auto it = std::lower_bound(framePts.begin(), framePts.end(), t);
        if (it != framePts.end() && *it == t) return static_cast<int>(it - framePts.begin());
    }
    return runFirstFrame + outputsInRun;
}

void VideoFile::State::keep(const AVFrame* f, int number)
{
    if (f->width != info.width || f->height != info.height)
        fail("frame " + std::to_string(number) + " is " + std::to_string(f->width) + "x" + std::to_string(f->height) +
             " but the video is " + std::to_string(info.width) + "x" + std::to_string(info.height) +
             "; ombrel reads videos of one size");
    auto picture = std::make_shared<AvPicture>();
    if (!picture->frame) throw std::bad_alloc();
    if (isPlain420(f->format)) {
        // The decoder's own buffer, shared: in-order reading then copies each picture once.
        const int r = av_frame_ref(picture->frame, f);
        if (r < 0) fail("cannot keep frame " + std::to_string(number) + ": " + avError(r));
    } else {
        if (!options.convert)
            fail("the video is " + formatName(f->format) +
                 ", not 8-bit 4:2:0 (yuv420p), and convert=false refuses to convert it");
        sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), info.width,
                                   info.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws) fail("cannot convert " + formatName(f->format) + " to yuv420p");
        if (!isRgbOrGrey(f->format)) {
            // Keep the samples' range: converting the layout must not stretch levels.
            int* inverse;
            int* table;
            int srcRange, dstRange, brightness, contrast, saturation;
            sws_getColorspaceDetails(sws, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
            const int full = f->color_range == AVCOL_RANGE_JPEG ? 1 : srcRange;
            sws_setColorspaceDetails(sws, inverse, full, table, full, brightness, contrast, saturation);
        }
        AVFrame* out = picture->frame;
        out->format = AV_PIX_FMT_YUV420P;
        out->width = info.width;
        out->height = info.height;
        if (av_frame_get_buffer(out, 0) < 0) throw std::bad_alloc();
        sws_scale(sws, f->data, f->linesize, 0, f->height, out->data, out->linesize);
    }
    for (int p = 0; p < 3; ++p) {
        picture->planes[p] = picture->frame->data[p];
        picture->pitches[p] = picture->frame->linesize[p];
    }
    lastFormat = f->format;
    if (number == 0)
        firstPictureFields = !f->interlaced_frame ? FieldOrder::Progressive
                             : f->top_field_first ? FieldOrder::TopFirst
                                                  : FieldOrder::BottomFirst;
    cache.emplace(number, std::move(picture));
    cacheOrder.push_back(number);
    while (cacheOrder.size() > cacheCapacity) {
        cache.erase(cacheOrder.front());
        cacheOrder.pop_front();
    }
}

std::shared_ptr<const Picture> VideoFile::State::decode(int n)
{
    if (const auto it = cache.find(n); it != cache.end()) return it->second;
    const int key = keyPacketFor(n);
    // Decoding on reaches n when the decoder has been given the key frame (or is just
    // before it) and has not shown n yet; a decoder draining the stream's last pictures
    // still gives them.
    if (!active || n <= lastOutput || n < runFirstFrame || key > nextPacket) seekTo(key);
    for (;;) {
        const int r = avcodec_receive_frame(codec, picture);
        if (r == 0) {
            const int number = numberOf(picture);
            ++outputsInRun;
            ++decoded;
            if (number >= runFirstFrame && number > lastOutput && number < info.frames) {
                lastOutput = number;
                if (!cache.count(number)) keep(picture, number);
            }
            av_frame_unref(picture);
            if (number >= n) {
                if (const auto it = cache.find(n); it != cache.end()) return it->second;
                fail("frame " + std::to_string(n) + " cannot be decoded (the decoder skipped it)");
            }
            continue;
        }
        if (r == AVERROR_EOF) {
            active = false;
            fail("frame " + std::to_string(n) + " cannot be decoded: the stream ends before it (" +
                 std::to_string(lastOutput + 1) + " frames decoded from frame " + std::to_string(runFirstFrame) + ")");
        }
        if (r != AVERROR(EAGAIN)) {
            active = false;
            fail("frame " + std::to_string(n) + " cannot be decoded: " + avError(r));
        }
        if (draining) {
            active = false;
            fail("frame " + std::to_string(n) + " cannot be decoded: the decoder stopped");
        }
        if (readPacket()) {
            ++nextPacket;
            ++sent;
            const int s = avcodec_send_packet(codec, packet);
            // A damaged packet costs its picture, as in any player; the request still fails
            // if that picture is the one asked for.
            if (s < 0 && s != AVERROR_INVALIDDATA && s != AVERROR(EAGAIN)) {
                active = false;
                fail("frame " + std::to_string(n) + " cannot be decoded: " + avError(s));
            }
        } else {
            draining = true;
            avcodec_send_packet(codec, nullptr);
        }
    }
}

VideoFile::VideoFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoFile::~VideoFile() = default;

std::shared_ptr<VideoFile> VideoFile::open(const std::string& path, const std::string& name,
                                           const VideoFileOptions& options)
{
    av_log_set_level(AV_LOG_QUIET);
    auto state = std::make_unique<State>();
    state->name = name;
    state->options = options;
    state->openStream(path);
    state->buildIndex();

    // The first picture tells the real format and the properties containers often omit.
    state->decode(0);
    State& s = *state;
    VideoFileInfo& info = s.info;
    const AVCodecParameters* par = s.format->streams[s.stream]->codecpar;
    info.sourceFormat = formatName(s.lastFormat);
    info.converted = !isPlain420(s.lastFormat);
    ClipProperties& p = info.properties;
    AVRational sar = s.format->streams[s.stream]->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) sar = par->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0) {
        p.aspectNumerator = static_cast<unsigned>(sar.num);
        p.aspectDenominator = static_cast<unsigned>(sar.den);
    }
    switch (par->field_order) {
    case AV_FIELD_TT:
    case AV_FIELD_TB: p.fieldOrder = FieldOrder::TopFirst; break;
    case AV_FIELD_BB:
    case AV_FIELD_BT: p.fieldOrder = FieldOrder::BottomFirst; break;
    default: p.fieldOrder = s.firstPictureFields; break; // containers often leave it out
    }
    switch (s.codec->chroma_sample_location != AVCHROMA_LOC_UNSPECIFIED ? s.codec->chroma_sample_location
                                                                           : par->chroma_location) {
    case AVCHROMA_LOC_LEFT: p.chromaSiting = ChromaSiting::Left; break;
    case AVCHROMA_LOC_CENTER: p.chromaSiting = ChromaSiting::Center; break;
    case AVCHROMA_LOC_TOPLEFT: p.chromaSiting = ChromaSiting::TopLeft; break;
    default: p.chromaSiting = ChromaSiting::Unspecified; break;
    }
    const AVColorRange range = s.codec->color_range != AVCOL_RANGE_UNSPECIFIED ? s.codec->color_range : par->color_range;
    if (isRgbOrGrey(s.lastFormat) && !isPlain420(s.lastFormat)) p.range = SampleRange::Limited;
    else if (range == AVCOL_RANGE_JPEG || s.lastFormat == AV_PIX_FMT_YUVJ420P) p.range = SampleRange::Full;
    else if (range == AVCOL_RANGE_MPEG) p.range = SampleRange::Limited;

    if (info.converted)
        std::fprintf(stderr, "VideoSource: %s is %s; converting it to yuv420p (8-bit 4:2:0)\n", name.c_str(),
                     info.sourceFormat.c_str());
    return std::shared_ptr<VideoFile>(new VideoFile(std::move(state)));
}

const VideoFileInfo& VideoFile::info() const
{
    return state_->info;
}

std::shared_ptr<const Picture> VideoFile::frame(int n)
{
    std::lock_guard lock(state_->mutex);
    if (n < 0 || n >= state_->info.frames)
        state_->fail("frame " + std::to_string(n) + " does not exist (its frames are 0 to " +
                     std::to_string(state_->info.frames - 1) + ")");
    return state_->decode(n);
}

int VideoFile::decodeStart(int n) const
{
    std::lock_guard lock(state_->mutex);
    const int key = state_->keyPacketFor(std::clamp(n, 0, state_->info.frames - 1));
    return std::max(state_->packets[static_cast<std::size_t>(key)].frame, 0);
}

std::int64_t VideoFile::picturesDecoded() const
{
    std::lock_guard lock(state_->mutex);
    return state_->decoded;
}

std::int64_t VideoFile::packetsDecoded() const
{
    std::lock_guard lock(state_->mutex);
    return state_->sent;
}

std::int64_t VideoFile::seeks() const
{
    std::lock_guard lock(state_->mutex);
    return state_->seeks;
}

} // namespace om::server
