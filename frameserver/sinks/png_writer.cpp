#include "frameserver/sinks/png_writer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <stdexcept>

#include "frameserver/sinks/fd_io.h"

namespace om::server {

namespace {

constexpr int planeIds[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};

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

// Kept free of objects with destructors: libpng leaves it by longjmp on failure.
bool encode(Sink& sink, int width, int height, bool rgb, RowSource row, void* context)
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
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, row(context, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void writeRows(int fd, const std::string& name, int width, int height, bool rgb, RowSource row, void* context,
               std::vector<std::uint8_t>* memory = nullptr)
{
    Sink sink{fd, &name, {}, memory};
    if (!encode(sink, width, height, rgb, row, context))
        throw std::runtime_error(std::strncmp(sink.message, "cannot ", 7) == 0
                                     ? std::string(sink.message)
                                     : "cannot write " + name + ": " + sink.message);
}

} // namespace

namespace {

// Row y of the frame as RGB (width * 3 bytes).
void rgbRow(const VideoFrame& f, int y, std::uint8_t* d)
{
    const int width = f.GetRowSize(PLANAR_Y);
    const BYTE* ys = f.GetReadPtr(PLANAR_Y) + static_cast<std::ptrdiff_t>(y) * f.GetPitch(PLANAR_Y);
    const BYTE* us = f.GetReadPtr(PLANAR_U) + static_cast<std::ptrdiff_t>(y / 2) * f.GetPitch(PLANAR_U);
    const BYTE* vs = f.GetReadPtr(PLANAR_V) + static_cast<std::ptrdiff_t>(y / 2) * f.GetPitch(PLANAR_V);
    for (int x = 0; x < width; ++x) {
        const int c = 298 * (ys[x] - 16), du = us[x / 2] - 128, dv = vs[x / 2] - 128;
        d[3 * x + 0] = clampByte((c + 409 * dv + 128) >> 8);
        d[3 * x + 1] = clampByte((c - 100 * du - 208 * dv + 128) >> 8);
        d[3 * x + 2] = clampByte((c + 516 * du + 128) >> 8);
    }
}

// Converts each row as libpng asks for it, into one row's buffer: a whole RGB copy of
// the picture would be 6 MB to allocate and fault in at 1920x1080.
struct RgbRows {
    const VideoFrame* frame;
    std::uint8_t* row;
};

png_bytep convertedRow(void* context, int y)
{
    auto* r = static_cast<RgbRows*>(context);
    rgbRow(*r->frame, y, r->row);
    return r->row;
}

} // namespace

std::vector<std::uint8_t> frameToRgb(const VideoFrame& f)
{
    const int width = f.GetRowSize(PLANAR_Y), height = f.GetHeight(PLANAR_Y);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) rgbRow(f, y, out.data() + static_cast<std::size_t>(y) * width * 3);
    return out;
}

void writeRgbPng(int fd, const std::string& name, int width, int height, const std::uint8_t* rgb)
{
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y) rows.push_back(const_cast<png_bytep>(rgb) + static_cast<std::size_t>(y) * width * 3);
    writeRows(fd, name, width, height, true, storedRow, rows.data());
}

namespace {

void writeFrame(int fd, const std::string& name, const VideoFrame& frame, int plane, std::vector<std::uint8_t>* memory)
{
    if (plane < 0) {
        const int width = frame.GetRowSize(PLANAR_Y), height = frame.GetHeight(PLANAR_Y);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
        RgbRows rows{&frame, row.data()};
        writeRows(fd, name, width, height, true, convertedRow, &rows, memory);
        return;
    }
    const int id = planeIds[plane];
    std::vector<png_bytep> rows;
    for (int y = 0; y < frame.GetHeight(id); ++y)
        rows.push_back(const_cast<png_bytep>(frame.GetReadPtr(id)) + static_cast<std::ptrdiff_t>(y) * frame.GetPitch(id));
    writeRows(fd, name, frame.GetRowSize(id), frame.GetHeight(id), false, storedRow, rows.data(), memory);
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
    bytes.reserve(static_cast<std::size_t>(frame.GetRowSize(PLANAR_Y)) * frame.GetHeight(PLANAR_Y) / 8);
    static const std::string name = "the picture";
    writeFrame(-1, name, frame, plane, &bytes);
    return bytes;
}

} // namespace om::server
