#include "frameserver/sinks/png_writer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <stdexcept>

#include "frameserver/env/frame_planes.h"
#include "frameserver/env/frame_pool.h"
#include "frameserver/sinks/fd_io.h"
#include "host/video_info.h"

namespace om::server {

namespace {

inline std::uint8_t clampByte(int v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Writes to fd, or appends to memory when that is set.
struct Sink {
    int fd;
    const std::string* name;
    char message[512];
    std::vector<std::uint8_t>* memory = nullptr;
};

void writeData(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        if (sink->memory) sink->memory->insert(sink->memory->end(), data, data + length);
        else writeAll(sink->fd, data, length, *sink->name);
    } catch (const std::exception& e) {
        std::snprintf(sink->message, sizeof sink->message, "%s", e.what());
        failed = true;
    }
    // Outside the handler: png_error leaves by longjmp.
    if (failed) png_error(png, sink->message);
}

void flushData(png_structp) {}

void onError(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    if (message != sink->message) std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Gives row y of the picture; rows are asked for in order, each once.
using RowSource = png_bytep (*)(void* context, int y);

png_bytep storedRow(void* rows, int y)
{
    return static_cast<png_bytep*>(rows)[y];
}

struct Shape {
    int width, height;
    bool rgb;
    int depth;       // 8 or 16
    int significant; // bits of each sample that carry information
};

// Kept free of objects with destructors: libpng leaves it by longjmp on failure.
bool encode(Sink& sink, const Shape& shape, RowSource row, void* context)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
    if (!png) {
        std::snprintf(sink.message, sizeof sink.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, writeData, flushData);
    png_set_compression_level(png, 6);
    // One filter for every row instead of libpng's trial of all five: at 1920x1080 the
    // picture is written in 0.64 times the time (the trials were a third of it) for 3 to
    // 7 % more bytes, which matters when a preview page waits for it.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_IHDR(png, info, static_cast<png_uint_32>(shape.width), static_cast<png_uint_32>(shape.height), shape.depth,
                 shape.rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (shape.significant != shape.depth) {
        // A 10-bit clip's samples were scaled to 16 bits: readers may take them back.
        png_color_8 bits{};
        const auto b = static_cast<png_byte>(shape.significant);
        bits.red = bits.green = bits.blue = bits.gray = b;
        png_set_sBIT(png, info, &bits);
    }
    png_write_info(png, info);
    for (int y = 0; y < shape.height; ++y) png_write_row(png, row(context, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void writeRows(int fd, const std::string& name, const Shape& shape, RowSource row, void* context,
               std::vector<std::uint8_t>* memory = nullptr)
{
    Sink sink{fd, &name, {}, memory};
    if (!encode(sink, shape, row, context))
        throw std::runtime_error(std::strncmp(sink.message, "cannot ", 7) == 0
                                     ? std::string(sink.message)
                                     : "cannot write " + name + ": " + sink.message);
}

} // namespace

namespace {

// A frame as the picture it makes: RGB or grey, of 8 or 16 bits a sample.
struct FrameView {
    const VideoFrame* frame;
    int plane;       // -1: the whole frame; else the plane shown alone
    int bits;        // the frame's
    int shiftW = 0, shiftH = 0;
    bool yuv = false, rgbPlanes = false; // how the whole frame shows
    Plane planes[3] = {};
    int width = 0, height = 0;
    bool colour = false;                 // an RGB picture, else grey
    bool sixteen = false;                // 16-bit samples in the picture

    int sample(int k, int x, int y) const
    {
        const BYTE* row = planes[k].data + static_cast<std::ptrdiff_t>(y) * planes[k].pitch;
        if (bits == 8) return row[x];
        std::uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        return v;
    }
};

FrameView viewOf(const VideoFrame& f, int plane)
{
    VideoInfo vi;
    vi.pixel_type = FramePool::pixelTypeOf(f);
    FrameView v{&f, plane, vi.BitsPerComponent()};
    v.shiftW = vi.SubsamplingLog2W();
    v.shiftH = vi.SubsamplingLog2H();
    const int count = planeCountOf(f);
    for (int k = 0; k < count; ++k) v.planes[k] = readablePlane(f, k);
    if (plane >= count)
        throw std::runtime_error(std::string("the clip is greyscale: it has no ") + (plane == 1 ? "U" : "V") +
                                 " plane to show (--plane Y shows its only one)");
    const int shown = plane < 0 ? 0 : plane;
    v.width = v.planes[shown].rowBytes / (v.bits > 8 ? 2 : 1);
    v.height = v.planes[shown].height;
    v.yuv = plane < 0 && count == 3 && !vi.IsPlanarRGB();
    v.rgbPlanes = plane < 0 && vi.IsPlanarRGB();
    v.colour = v.yuv || v.rgbPlanes;
    v.sixteen = v.bits > 8;
    return v;
}

// A sample of `bits` bits on the 16-bit scale, the largest at 65535: exact, and what
// a reader that knows the depth (the picture's sBIT) turns back into the sample.
inline int toSixteen(int v, int bits)
{
    const std::int64_t max = (std::int64_t{1} << bits) - 1;
    return static_cast<int>((v * std::int64_t{65535} + max / 2) / max);
}

inline void put(std::uint8_t*& d, int v, bool sixteen)
{
    if (sixteen) {
        *d++ = static_cast<std::uint8_t>(v >> 8); // PNG's samples are big-endian
        *d++ = static_cast<std::uint8_t>(v);
    } else {
        *d++ = static_cast<std::uint8_t>(v);
    }
}

// Row y of the picture. YUV becomes RGB by limited-range BT.601. At 8 bits, in 8-bit
// fixed point (298 / 256 for 255 / 219 ...). At b bits the limited range is the 8-bit
// one times s = 2^(b-8): with C = Y - 16 s, D = U - 128 s, E = V - 128 s the same
// factors in 16-bit fixed point (76309 / 65536 for 255 / 219 ...) give s times the
// colour on the 8-bit scale in units of 2^-16, and 257 / (2^16 s) puts it on the
// 16-bit scale (255 * 257 = 65535): white is 65535, black 0.
void pictureRow(const FrameView& v, int y, std::uint8_t* d)
{
    if (v.yuv) {
        const int s = v.bits - 8, black = 16 << s, mid = 128 << s;
        const int cy = y >> v.shiftH;
        const std::int64_t half = std::int64_t{1} << (v.bits + 7);
        for (int x = 0; x < v.width; ++x) {
            const std::int64_t luma = v.sample(0, x, y) - black;
            const std::int64_t du = v.sample(1, x >> v.shiftW, cy) - mid, dv = v.sample(2, x >> v.shiftW, cy) - mid;
            if (!v.sixteen) {
                const std::int64_t c = 298 * luma;
                for (const std::int64_t sum : {c + 409 * dv, c - 100 * du - 208 * dv, c + 516 * du})
                    put(d, clampByte(static_cast<int>((sum + 128) >> 8)), false);
                continue;
            }
            const std::int64_t c = 76309 * luma;
            for (const std::int64_t sum : {c + 104597 * dv, c - 25675 * du - 53279 * dv, c + 132201 * du})
                put(d, static_cast<int>(std::clamp<std::int64_t>((257 * sum + half) >> (v.bits + 8), 0, 65535)), true);
        }
        return;
    }
    if (v.rgbPlanes) {
        // Planes G, B, R.
        for (int x = 0; x < v.width; ++x)
            for (const int k : {2, 0, 1}) {
                const int sample = v.sample(k, x, y);
                put(d, v.sixteen ? toSixteen(sample, v.bits) : sample, v.sixteen);
            }
        return;
    }
    const int k = v.plane < 0 ? 0 : v.plane;
    for (int x = 0; x < v.width; ++x) {
        const int sample = v.sample(k, x, y);
        put(d, v.sixteen ? toSixteen(sample, v.bits) : sample, v.sixteen);
    }
}

std::size_t rowBytes(const FrameView& v)
{
    return static_cast<std::size_t>(v.width) * (v.colour ? 3 : 1) * (v.sixteen ? 2 : 1);
}

// Converts each row as libpng asks for it, into one row's buffer: a whole RGB copy of
// the picture would be 6 MB to allocate and fault in at 1920x1080.
struct ConvertedRows {
    const FrameView* view;
    std::uint8_t* row;
};

png_bytep convertedRow(void* context, int y)
{
    auto* r = static_cast<ConvertedRows*>(context);
    pictureRow(*r->view, y, r->row);
    return r->row;
}

} // namespace

std::vector<std::uint8_t> frameToRgb(const VideoFrame& f)
{
    return pictureOf(f, -1).samples;
}

FramePicture pictureOf(const VideoFrame& f, int plane)
{
    const FrameView v = viewOf(f, plane);
    FramePicture p{v.width, v.height, v.colour ? 3 : 1, v.sixteen ? 16 : 8, {}};
    p.samples.resize(rowBytes(v) * static_cast<std::size_t>(v.height));
    for (int y = 0; y < v.height; ++y) pictureRow(v, y, p.samples.data() + rowBytes(v) * static_cast<std::size_t>(y));
    return p;
}

void writeRgbPng(int fd, const std::string& name, int width, int height, const std::uint8_t* rgb)
{
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y) rows.push_back(const_cast<png_bytep>(rgb) + static_cast<std::size_t>(y) * width * 3);
    writeRows(fd, name, {width, height, true, 8, 8}, storedRow, rows.data());
}

namespace {

void writeFrame(int fd, const std::string& name, const VideoFrame& frame, int plane, std::vector<std::uint8_t>* memory)
{
    const FrameView v = viewOf(frame, plane);
    std::vector<std::uint8_t> row(rowBytes(v));
    ConvertedRows rows{&v, row.data()};
    const int depth = v.sixteen ? 16 : 8;
    // Converted colours fill the 16-bit scale; samples shown as they are keep their depth.
    writeRows(fd, name, {v.width, v.height, v.colour, depth, v.yuv ? depth : v.bits}, convertedRow, &rows, memory);
}

} // namespace

void writePng(int fd, const std::string& name, const VideoFrame& frame, int plane)
{
    writeFrame(fd, name, frame, plane, nullptr);
}

std::vector<std::uint8_t> encodePng(const VideoFrame& frame, int plane)
{
    std::vector<std::uint8_t> bytes;
    // About what a mask or a video frame compresses to, so the buffer rarely grows.
    bytes.reserve(static_cast<std::size_t>(frame.GetRowSize(PLANAR_Y)) * static_cast<std::size_t>(frame.GetHeight(PLANAR_Y)) / 8);
    static const std::string name = "the picture";
    writeFrame(-1, name, frame, plane, &bytes);
    return bytes;
}

} // namespace om::server
