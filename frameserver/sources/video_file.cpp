#include "frameserver/sources/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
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
#include "frameserver/sources/packet_index.h"
#include "frameserver/sources/video_formats.h"
#include "frameserver/sources/video_input.h"

namespace om::server {

namespace {

std::string formatName(int format)
{
    const char* n = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return n ? n : "an unknown pixel format";
}

// RGB (and a palette, whose entries are RGB colours) becomes limited-range YUV; every
// other format keeps its samples' range (grey is luma alone, converted like YUV).
bool isRgb(int format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return d && (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

bool isFullRangeTwin(int format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ411P;
}

// A picture as the decoder gave it (no copy), or converted into a frame of our own.
struct AvPicture : Picture {
    AVFrame* frame = av_frame_alloc();
    ~AvPicture() override { av_frame_free(&frame); }
};

// Containers read by byte position: their times may restart (transport and program
// streams) or are made up while reading (elementary streams, image pipes).
constexpr int byteSeekFormats = AVFMT_TS_DISCONT | AVFMT_NOTIMESTAMPS | AVFMT_GENERIC_INDEX;

// The cost of seeking is a decoder flush; every picture is kept where memory allows.
constexpr std::int64_t cacheBudgetBytes = std::int64_t{256} << 20;

} // namespace

struct VideoFile::State {
    std::mutex mutex;
    std::string path, name;
    VideoFileOptions options;
    VideoFileInfo info;

    std::unique_ptr<VideoInput> input;
    AVFormatContext* format = nullptr; // input's
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    int stream = -1;
    std::int64_t fileSize = -1; // when indexed

    PacketIndex index;
    // Palettes the demuxer gave on packets, by packet: a decoder started after a seek is
    // given the one in force there.
    std::vector<std::pair<int, std::vector<std::uint8_t>>> palettes;
    bool needPalette = false;
    // Key packets after which the decoder withholds pictures (an intra refresh still
    // under way): the first frame a decoder started there was seen to show.
    std::map<int, int> learnedStart;

    // The decoder's run: started at packet runKey, it has been given packets up to nextPacket.
    bool active = false;
    bool draining = false;
    int runKey = 0;
    int nextPacket = 0;
    int runFirstFrame = 0; // pictures before the run's key frame are not trusted
    int lastOutput = -1;
    bool runEnded = false; // the last run reached the end of the stream

    std::map<int, std::shared_ptr<const Picture>> cache;
    std::deque<int> cacheOrder;
    std::size_t cacheCapacity = 16;
    int lastFormat = AV_PIX_FMT_NONE;
    // What every picture is handed on as, settled by the first one.
    bool formatSettled = false;
    DeliveredFormat delivered;
    FieldOrder firstPictureFields = FieldOrder::Progressive; // what the first picture says

    std::int64_t decoded = 0, sent = 0, seeks = 0;

    ~State()
    {
        sws_freeContext(sws);
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }

    [[noreturn]] void fail(const std::string& why) const { throw std::runtime_error(name + ": " + why); }

    std::int64_t frameBytes() const { return info.pictureBytes; }
    std::size_t capacityFor(int frames, std::int64_t bytes) const
    {
        const std::int64_t affordable = std::max<std::int64_t>(1, std::min(bytes, cacheBudgetBytes) / frameBytes());
        return static_cast<std::size_t>(
            std::max<std::int64_t>(frames, std::min<std::int64_t>(info.longestGop + 2, affordable)));
    }

    void openDemuxer();
    void openStream();
    void buildIndex();
    void orderByDecoding();
    void checkTail(int firstDamaged);
    std::vector<int> decodeToEnd(int key, const char* what);
    bool readPacket();
    void send(int i);
    bool walkTo(int key, std::size_t limit);
    bool rewindAndWalkTo(int key);
    bool positionAt(int key);
    void seekTo(int key);
    int startOf(int key) const;
    int keyPacketFor(int n) const;
    int numberOf(const AVFrame* f) const;
    void settleFormat(int format);
    void tag(Picture& p, const AVFrame* f) const;
    void keep(const AVFrame* f, int number);
    std::shared_ptr<const Picture> run(int n);
    std::shared_ptr<const Picture> decode(int n);
};

void VideoFile::State::openDemuxer()
{
    input.reset();
    format = nullptr;
    try {
        input = std::make_unique<VideoInput>(path, InputRules{options.protocols, options.playlist});
    } catch (const std::runtime_error& e) {
        fail(e.what());
    }
    format = input->get();
    const int r = avformat_find_stream_info(format, nullptr);
    if (r < 0) {
        if (!input->refused().empty()) fail("names another file, " + input->refused() + ", which VideoSource does not open");
        fail("cannot read its streams: " + avError(r));
    }
    if (stream >= 0) {
        if (stream >= static_cast<int>(format->nb_streams)) fail("has changed since it was opened");
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
    }
}

void VideoFile::State::openStream()
{
    openDemuxer();
    int r;
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream == AVERROR_STREAM_NOT_FOUND) fail("holds no video stream");
    if (stream >= 0 && (format->streams[stream]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        fail("holds no video, only a cover picture (ffmpeg -i " + name + " -an -frames:v 1 cover.png extracts it)");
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
    codec->thread_type = options.frameThreads ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
    codec->pkt_timebase = st->time_base;
    r = avcodec_open2(codec, decoder, nullptr);
    if (r < 0) fail("cannot open its " + std::string(decoder->name) + " decoder: " + avError(r));

    info.codec = decoder->name;
    info.width = st->codecpar->width;
    info.height = st->codecpar->height;
    info.pictureBytes = std::int64_t{info.width} * info.height * 3 / 2; // until the first picture tells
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

namespace {

// Says what a long pass over a file is doing, about once a second, and when it is done.
class Progress {
public:
    Progress(const std::string& name, const char* doing, std::int64_t size) : name_(name), doing_(doing), size_(size) {}
    void at(std::size_t count, std::int64_t position)
    {
        if ((count & 255) != 0) return;
        const auto now = Clock::now();
        if (now - last_ < std::chrono::seconds(1)) return;
        last_ = now;
        noted_ = true;
        if (size_ > 0 && position >= 0)
            std::fprintf(stderr, "VideoSource: %s %s: %d%%, %zu frames so far\n", doing_, name_.c_str(),
                         static_cast<int>(100 * position / size_), count);
        else
            std::fprintf(stderr, "VideoSource: %s %s: %zu frames so far\n", doing_, name_.c_str(), count);
    }
    void done(const char* did, std::size_t count) const
    {
        if (noted_)
            std::fprintf(stderr, "VideoSource: %s %s: %zu frames in %.1f s\n", did, name_.c_str(), count,
                         std::chrono::duration<double>(Clock::now() - start_).count());
    }

private:
    using Clock = std::chrono::steady_clock;
    std::string name_;
    const char* doing_;
    std::int64_t size_;
    Clock::time_point start_ = Clock::now(), last_ = start_;
    bool noted_ = false;
};

// Whether the codec may show pictures in another order than it stores them.
bool reorders(AVCodecID id)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    return !d || (d->props & AV_CODEC_PROP_REORDER);
}

} // namespace

void VideoFile::State::buildIndex()
{
    fileSize = format->pb ? avio_size(format->pb) : -1;
    Progress progress(name, "indexing", fileSize);
    int firstDamaged = -1;
    int r;
    while ((r = av_read_frame(format, packet)) >= 0) {
        if (packet->stream_index == stream) {
            const int i = static_cast<int>(index.size());
            const bool corrupt = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            if (corrupt && firstDamaged < 0) firstDamaged = i;
            index.add({packet->pts, packet->dts, packet->pos, packet->size, (packet->flags & AV_PKT_FLAG_KEY) != 0, corrupt,
                       (packet->flags & AV_PKT_FLAG_DISCARD) ? -1 : 0});
            std::size_t size = 0;
            if (const std::uint8_t* pal = av_packet_get_side_data(packet, AV_PKT_DATA_PALETTE, &size))
                palettes.emplace_back(i, std::vector<std::uint8_t>(pal, pal + size));
        }
        av_packet_unref(packet);
        if (index.size() >= static_cast<std::size_t>(INT_MAX - 1)) fail("holds too many frames");
        progress.at(index.size(), format->pb ? avio_tell(format->pb) : -1);
    }
    if (r != AVERROR_EOF && index.empty()) {
        if (!input->refused().empty()) fail("names another file, " + input->refused() + ", which VideoSource does not open");
        fail("cannot read it: " + avError(r));
    }
    // A read error ends the file early, as a cut does: its last packet may be partial.
    if (r != AVERROR_EOF && firstDamaged < 0) firstDamaged = static_cast<int>(index.size()) - 1;
    progress.done("indexed", index.size());
    index.finish();
    info.longestGop = index.longestGop();

    if (!index.numberByTimes()) {
        if (reorders(codec->codec_id)) orderByDecoding();
        else index.numberInStoredOrder();
    } else if (firstDamaged >= 0) {
        checkTail(firstDamaged);
    }
    info.frames = index.frames();
    if (info.frames == 0) fail("holds no video frames");

    decoded = sent = seeks = 0; // what the passes above cost is the index's, not the requests'

    cacheCapacity = capacityFor(options.cacheFrames, options.cacheBytes);
}

// Decodes from key packet `key` to the end of the stream and lists the packets whose
// pictures came out, in the order they came. The loop filter is skipped: only the order
// counts here, not the pixels.
std::vector<int> VideoFile::State::decodeToEnd(int key, const char* what)
{
    Progress progress(name, what, fileSize);
    std::vector<int> shown;
    std::vector<char> seen(index.size(), 0);
    const AVDiscard filter = codec->skip_loop_filter;
    codec->skip_loop_filter = AVDISCARD_ALL;
    seekTo(key);
    for (;;) {
        const int r = avcodec_receive_frame(codec, picture);
        if (r == 0) {
            const std::int64_t tag = picture->pts;
            ++decoded;
            if (tag >= 0 && tag < static_cast<std::int64_t>(index.size()) && !seen[static_cast<std::size_t>(tag)]) {
                seen[static_cast<std::size_t>(tag)] = 1;
                shown.push_back(static_cast<int>(tag));
                // Containers without times mark packets key by guesswork: in AVI the
                // placeholder after a packed B-frame can be one. A seek starts only where
                // the decoder found a key picture.
                if (!picture->key_frame) index.notKey(static_cast<int>(tag));
            }
            av_frame_unref(picture);
            progress.at(shown.size(), format->pb ? avio_tell(format->pb) : -1);
            continue;
        }
        if (r == AVERROR_EOF) break;
        if (r == AVERROR(ENOMEM)) throw std::bad_alloc();
        if (r != AVERROR(EAGAIN)) continue; // a picture lost to damage, as in any player
        if (nextPacket < static_cast<int>(index.size()) && readPacket()) {
            send(nextPacket++);
        } else if (!draining) {
            draining = true;
            avcodec_send_packet(codec, nullptr);
        } else {
            break;
        }
    }
    codec->skip_loop_filter = filter;
    active = false;
    progress.done("decoded", shown.size());
    return shown;
}

// Timestamps that do not give the pictures' order (none, repeated, restarting): the
// order is what the decoder shows, so the file is decoded once to learn it, and every
// packet that shows no picture is left out, as ffmpeg leaves it out.
void VideoFile::State::orderByDecoding()
{
    index.numberInStoredOrder(); // a provisional number for each packet while decoding
    index.numberInOrder(decodeToEnd(0, "ordering the pictures of"));
}

// A file cut short (or damaged at the end) may show fewer pictures there than it has
// packets: the tail is decoded once and the packets whose pictures never came out are
// left out, so that the frame count is what ffmpeg decodes.
void VideoFile::State::checkTail(int firstDamaged)
{
    int lowest = INT_MAX;
    for (int i = firstDamaged; i < static_cast<int>(index.size()); ++i)
        if (index[i].frame >= 0) lowest = std::min(lowest, index[i].frame);
    int key = 0;
    for (int i = firstDamaged; i > 0; --i)
        if (index[i].key && index[i].frame >= 0 && index[i].frame <= lowest) {
            key = i;
            break;
        }
    std::vector<char> shown(index.size(), 0);
    for (const int i : decodeToEnd(key, "checking the end of")) shown[static_cast<std::size_t>(i)] = 1;
    for (int i = firstDamaged; i < static_cast<int>(index.size()); ++i)
        if (!shown[static_cast<std::size_t>(i)]) index.dropPicture(i);
    index.numberByTimes();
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

// Gives the packet read, packet i of the index, to the decoder. Its times are replaced by
// its number, which the decoder carries over to its picture: a picture is then known by
// its packet however the file's own times run.
void VideoFile::State::send(int i)
{
    if (needPalette) {
        needPalette = false;
        std::size_t size = 0;
        if (!av_packet_get_side_data(packet, AV_PKT_DATA_PALETTE, &size)) {
            const auto at = std::upper_bound(palettes.begin(), palettes.end(), i,
                                             [](int k, const auto& p) { return k < p.first; });
            if (at != palettes.begin()) {
                const std::vector<std::uint8_t>& pal = std::prev(at)->second;
                if (std::uint8_t* d = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, pal.size()))
                    std::memcpy(d, pal.data(), pal.size());
            }
        }
    }
    packet->pts = i;
    packet->dts = i;
    ++sent;
    const int s = avcodec_send_packet(codec, packet);
    // A damaged packet costs its picture, as in any player.
    if (s == AVERROR(ENOMEM)) throw std::bad_alloc();
}

// Reads on until packet `key` is in `packet`: the first packet that can be told apart
// fixes where the demuxer is, and the packets after it are counted.
bool VideoFile::State::walkTo(int key, std::size_t limit)
{
    for (std::size_t read = 0; read < limit; ++read) {
        if (!readPacket()) return false;
        int j = index.find(packet->pos, packet->pts, packet->dts, packet->size);
        if (j < 0) continue;
        if (j > key) return false;
        for (; j < key; ++j)
            if (!readPacket()) return false;
        const PacketEntry& p = index[key];
        return packet->size == p.size && (p.pos < 0 || packet->pos < 0 || packet->pos == p.pos);
    }
    return false;
}

// Back to the start of the stream, whatever its times say, and on to packet `key`. A
// demuxer that cannot be brought back (repeated times, a still picture) is opened again.
bool VideoFile::State::rewindAndWalkTo(int key)
{
    const std::size_t all = index.size() + 1;
    const std::int64_t t = PacketIndex::seekTime(index[0]);
    if (index.seekableByTime() && t != AV_NOPTS_VALUE && av_seek_frame(format, stream, t, AVSEEK_FLAG_BACKWARD) >= 0 &&
        walkTo(key, all))
        return true;
    const int flags = format->iformat->flags;
    if (!(flags & AVFMT_NO_BYTE_SEEK) && (flags & byteSeekFormats) &&
        av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) >= 0 && walkTo(key, all))
        return true;
    if (avformat_seek_file(format, -1, INT64_MIN, 0, 0, 0) >= 0 && walkTo(key, all)) return true;
    try {
        openDemuxer();
    } catch (const std::runtime_error&) {
        return false;
    }
    return walkTo(key, all);
}

// Puts the demuxer at packet `key` (in `packet`). A seek by time where times only go
// up; by byte position where the container's times may restart (transport and program
// streams) or are made up (elementary streams); else from the start.
bool VideoFile::State::positionAt(int key)
{
    const std::size_t near = static_cast<std::size_t>(4 * info.longestGop + 64);
    if (key > 0 && index.seekableByTime() &&
        av_seek_frame(format, stream, PacketIndex::seekTime(index[key]), AVSEEK_FLAG_BACKWARD) >= 0 &&
        walkTo(key, near))
        return true;
    const int flags = format->iformat->flags;
    if (key > 0 && !(flags & AVFMT_NO_BYTE_SEEK) && (flags & byteSeekFormats)) {
        const int j = index.positionedAtOrBefore(key);
        if (j >= 0 && av_seek_frame(format, stream, index[j].pos, AVSEEK_FLAG_BYTE) >= 0 &&
            walkTo(key, near + static_cast<std::size_t>(key - j)))
            return true;
    }
    return rewindAndWalkTo(key);
}

void VideoFile::State::seekTo(int key)
{
    ++seeks;
    avcodec_flush_buffers(codec);
    active = false;
    draining = false;
    runEnded = false;
    lastOutput = -1;
    runKey = key;
    runFirstFrame = startOf(key);
    if (!positionAt(key)) {
        const std::int64_t size = format->pb ? avio_size(format->pb) : -1;
        if (size != fileSize)
            fail("has changed since it was opened (" + std::to_string(fileSize) + " bytes then, " +
                 std::to_string(size) + " now)");
        fail("cannot find frame " + std::to_string(std::max(index[key].frame, 0)) +
             "'s packet again: the demuxer does not come back to it");
    }
    active = true;
    needPalette = true;
    send(key);
    nextPacket = key + 1;
}

// The first frame a decoder started at key packet `key` shows and is trusted with.
int VideoFile::State::startOf(int key) const
{
    if (key == 0) return 0; // from the start, every picture is as ffmpeg decodes it
    int start = std::max(index[key].frame, 0);
    if (const auto it = learnedStart.find(key); it != learnedStart.end()) start = std::max(start, it->second);
    return start;
}

// The last key frame at or before n's packet from which n is shown: not after n (an
// open group needs the group before it), nor where the decoder was seen to withhold n.
int VideoFile::State::keyPacketFor(int n) const
{
    for (int i = index.packetOf(n); i > 0; --i) {
        const PacketEntry& p = index[i];
        if (p.key && p.frame >= 0 && startOf(i) <= n) return i;
    }
    return 0;
}

int VideoFile::State::numberOf(const AVFrame* f) const
{
    const std::int64_t tag = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
    if (tag < 0 || tag >= static_cast<std::int64_t>(index.size())) return -1;
    return index[static_cast<int>(tag)].frame;
}

// What the picture handed on is: the decoder's word, unless the conversion changed it.
void VideoFile::State::tag(Picture& p, const AVFrame* f) const
{
    VideoInfo out;
    out.pixel_type = delivered.pixelType;
    const bool fromRgb = isRgb(f->format), toRgb = out.IsPlanarRGB();
    if (toRgb) {
        p.colorRange = 0;
        p.matrix = 0; // the H.273 code of RGB
    } else if (fromRgb) {
        // The conversion makes limited-range BT.601 and chooses the siting itself.
        p.colorRange = 1;
        p.matrix = AVCOL_SPC_SMPTE170M;
    } else {
        if (f->color_range == AVCOL_RANGE_JPEG || isFullRangeTwin(f->format)) p.colorRange = 0;
        else if (f->color_range == AVCOL_RANGE_MPEG) p.colorRange = 1;
        if (f->colorspace != AVCOL_SPC_UNSPECIFIED && f->colorspace != AVCOL_SPC_RESERVED) p.matrix = f->colorspace;
        // Resampled chroma sits where the conversion put it; interleaved chroma moved keeps its place.
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
        const bool sameChroma = d && d->log2_chroma_w == out.SubsamplingLog2W() && d->log2_chroma_h == out.SubsamplingLog2H();
        if (f->chroma_location != AVCHROMA_LOC_UNSPECIFIED && sameChroma && out.SubsamplingLog2W() + out.SubsamplingLog2H() > 0)
            p.chromaLocation = f->chroma_location - 1; // the same order, from left at 1
    }
    // A change of matrix leaves the primaries and the transfer as they were.
    if (f->color_primaries != AVCOL_PRI_UNSPECIFIED && f->color_primaries != AVCOL_PRI_RESERVED)
        p.primaries = f->color_primaries;
    if (f->color_trc != AVCOL_TRC_UNSPECIFIED && f->color_trc != AVCOL_TRC_RESERVED) p.transfer = f->color_trc;
    p.fieldBased = !f->interlaced_frame ? 0 : f->top_field_first ? 2 : 1;
}

void VideoFile::State::settleFormat(int format)
{
    formatSettled = true;
    delivered = deliveredFormat(format, options.allFormats);
    info.pixelType = delivered.pixelType;
    info.format = formatName(delivered.avFormat);
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(delivered.avFormat), info.width, info.height, 1);
    if (bytes > 0) info.pictureBytes = bytes;
    cacheCapacity = capacityFor(options.cacheFrames, options.cacheBytes);
}

void VideoFile::State::keep(const AVFrame* f, int number)
{
    if (f->width != info.width || f->height != info.height)
        fail("frame " + std::to_string(number) + " is " + std::to_string(f->width) + "x" + std::to_string(f->height) +
             " but the video is " + std::to_string(info.width) + "x" + std::to_string(info.height) +
             "; ombrel reads videos of one size");
    auto picture = std::make_shared<AvPicture>();
    if (!picture->frame) throw std::bad_alloc();
    if (!formatSettled) settleFormat(f->format);
    const auto target = static_cast<AVPixelFormat>(delivered.avFormat);
    const DeliveredFormat own = deliveredFormat(f->format, options.allFormats);
    if (!own.convert && own.avFormat == delivered.avFormat) {
        // The decoder's own buffer, shared: in-order reading then copies each picture once.
        const int r = av_frame_ref(picture->frame, f);
        if (r < 0) fail("cannot keep frame " + std::to_string(number) + ": " + avError(r));
    } else {
        if (!options.convert)
            fail("the video is " + formatName(f->format) + ", which VideoSource hands on as " + formatName(target) +
                 " (" + pixelTypeInWords(delivered.pixelType) + "), and convert=false refuses to convert it");
        sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), info.width,
                                   info.height, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws) fail("cannot convert " + formatName(f->format) + " to " + formatName(target));
        if (!isRgb(f->format)) {
            // Keep the samples' range: converting the layout must not stretch levels.
            int* inverse;
            int* table;
            int srcRange, dstRange, brightness, contrast, saturation;
            sws_getColorspaceDetails(sws, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
            const int full = f->color_range == AVCOL_RANGE_JPEG ? 1 : srcRange;
            sws_setColorspaceDetails(sws, inverse, full, table, full, brightness, contrast, saturation);
        }
        AVFrame* out = picture->frame;
        out->format = target;
        out->width = info.width;
        out->height = info.height;
        if (av_frame_get_buffer(out, 0) < 0) throw std::bad_alloc();
        sws_scale(sws, f->data, f->linesize, 0, f->height, out->data, out->linesize);
    }
    tag(*picture, f);
    // Greyscale has one plane; planar RGB's are G, B, R in the decoder's order as in the host's.
    for (int p = 0; p < 3; ++p) {
        picture->planes[p] = picture->frame->data[p];
        picture->pitches[p] = picture->planes[p] ? picture->frame->linesize[p] : 0;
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

// Decodes on until frame n comes out; null when this run's decoder will not show it.
std::shared_ptr<const Picture> VideoFile::State::run(int n)
{
    for (;;) {
        const int r = avcodec_receive_frame(codec, picture);
        if (r == 0) {
            const int number = numberOf(picture);
            ++decoded;
            // After a seek, a picture the decoder marks corrupt is not the one ffmpeg
            // shows from the start: it is left for a run from further back.
            const bool trusted =
                number >= runFirstFrame && (runKey == 0 || !(picture->flags & AV_FRAME_FLAG_CORRUPT));
            if (trusted && number > lastOutput) {
                lastOutput = number;
                if (!cache.count(number)) keep(picture, number);
            }
            av_frame_unref(picture);
            if (number >= n) {
                if (const auto it = cache.find(n); it != cache.end()) return it->second;
                return nullptr;
            }
            continue;
        }
        if (r == AVERROR_EOF) {
            active = false;
            runEnded = true;
            return nullptr;
        }
        if (r == AVERROR(ENOMEM)) throw std::bad_alloc();
        if (r != AVERROR(EAGAIN)) continue; // a picture lost to damage, as in any player
        if (draining) {
            active = false;
            runEnded = true;
            return nullptr;
        }
        if (nextPacket < static_cast<int>(index.size()) && readPacket()) {
            send(nextPacket++);
        } else {
            draining = true;
            avcodec_send_packet(codec, nullptr);
        }
    }
}

std::shared_ptr<const Picture> VideoFile::State::decode(int n)
{
    if (const auto it = cache.find(n); it != cache.end()) return it->second;
    for (;;) {
        const int key = keyPacketFor(n);
        // Decoding on reaches n when the decoder has been given the key frame (or is just
        // before it) and has not shown n yet; a decoder draining the stream's last pictures
        // still gives them.
        // A later key frame is sought only past what the cache holds: the pictures decoded on
        // the way are those the other threads ask for next, and skipping them would seek
        // back for each (with several threads every request of a file of key frames jumps).
        const bool farAhead = key > nextPacket && n - lastOutput >= static_cast<int>(cacheCapacity);
        if (!active || n <= lastOutput || n < runFirstFrame || farAhead) seekTo(key);
        if (auto picture = run(n)) return picture;
        if (runKey == 0)
            fail("frame " + std::to_string(n) + " cannot be decoded: " +
                 (runEnded ? "the stream ends before it (" + std::to_string(lastOutput + 1) + " frames decoded)"
                           : std::string("the decoder gave no picture for it")));
        // The decoder withheld n after this key frame (an intra refresh not yet complete,
        // a damaged picture): start further back.
        learnedStart[runKey] = std::max(startOf(runKey), n + 1);
        active = false;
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
    state->path = path;
    state->openStream();
    state->buildIndex();

    // The first picture tells the real format and the properties containers often omit.
    state->decode(0);
    State& s = *state;
    VideoFileInfo& info = s.info;
    const AVCodecParameters* par = s.format->streams[s.stream]->codecpar;
    info.sourceFormat = formatName(s.lastFormat);
    info.converted = s.delivered.convert;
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
    VideoInfo delivered;
    delivered.pixel_type = s.delivered.pixelType;
    // RGB kept as RGB is full range; converted to YUV it is limited.
    if (delivered.IsPlanarRGB()) p.range = SampleRange::Full;
    else if (isRgb(s.lastFormat)) p.range = SampleRange::Limited;
    else if (range == AVCOL_RANGE_JPEG || isFullRangeTwin(s.lastFormat)) p.range = SampleRange::Full;
    else if (range == AVCOL_RANGE_MPEG) p.range = SampleRange::Limited;

    if (info.converted && !options.quiet)
        std::fprintf(stderr, "VideoSource: %s is %s; converting it to %s (%s)\n", name.c_str(),
                     info.sourceFormat.c_str(), info.format.c_str(), pixelTypeInWords(info.pixelType).c_str());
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
    return std::max(state_->index[key].frame, 0);
}

std::shared_ptr<const Picture> VideoFile::cachedFrame(int n) const
{
    std::unique_lock lock(state_->mutex, std::try_to_lock);
    if (!lock.owns_lock()) return nullptr;
    const auto it = state_->cache.find(n);
    return it == state_->cache.end() ? nullptr : it->second;
}

void VideoFile::setCache(int frames, std::int64_t bytes)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    s.cacheCapacity = s.capacityFor(frames, bytes);
    while (s.cacheOrder.size() > s.cacheCapacity) {
        s.cache.erase(s.cacheOrder.front());
        s.cacheOrder.pop_front();
    }
}

int VideoFile::decoderThreads() const
{
    std::lock_guard lock(state_->mutex);
    return std::max(state_->codec->thread_count, 1);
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
