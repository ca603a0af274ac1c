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

struct Sink {
    int fd;
    const std::string* name;
    char message[512];
};

void writeData(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        writeAll(sink->fd, data, length, *sink->name);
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

// Kept free of objects with destructors: libpng leaves it by longjmp on failure.
bool encode(Sink& sink, int width, int height, bool rgb, png_bytep* rows)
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
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void writeRows(int fd, const std::string& name, int width, int height, bool rgb, std::vector<png_bytep>& rows)
{
    Sink sink{fd, &name, {}};
    if (!encode(sink, width, height, rgb, rows.data()))
        throw std::runtime_error(std::strncmp(sink.message, "cannot ", 7) == 0
                                     ? std::string(sink.message)
                                     : "cannot write " + name + ": " + sink.message);
}

} // namespace

std::vector<std::uint8_t> frameToRgb(const VideoFrame& f)
{
    const int width = f.GetRowSize(PLANAR_Y), height = f.GetHeight(PLANAR_Y);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const BYTE* ys = f.GetReadPtr(PLANAR_Y) + static_cast<std::ptrdiff_t>(y) * f.GetPitch(PLANAR_Y);
        const BYTE* us = f.GetReadPtr(PLANAR_U) + static_cast<std::ptrdiff_t>(y / 2) * f.GetPitch(PLANAR_U);
        const BYTE* vs = f.GetReadPtr(PLANAR_V) + static_cast<std::ptrdiff_t>(y / 2) * f.GetPitch(PLANAR_V);
        std::uint8_t* d = out.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const int c = 298 * (ys[x] - 16), du = us[x / 2] - 128, dv = vs[x / 2] - 128;
            d[3 * x + 0] = clampByte((c + 409 * dv + 128) >> 8);
            d[3 * x + 1] = clampByte((c - 100 * du - 208 * dv + 128) >> 8);
            d[3 * x + 2] = clampByte((c + 516 * du + 128) >> 8);
        }
    }
    return out;
}

void writeRgbPng(int fd, const std::string& name, int width, int height, const std::uint8_t* rgb)
{
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y) rows.push_back(const_cast<png_bytep>(rgb) + static_cast<std::size_t>(y) * width * 3);
    writeRows(fd, name, width, height, true, rows);
}

void writePng(int fd, const std::string& name, const VideoFrame& frame, int plane)
{
    if (plane < 0) {
        const std::vector<std::uint8_t> rgb = frameToRgb(frame);
        writeRgbPng(fd, name, frame.GetRowSize(PLANAR_Y), frame.GetHeight(PLANAR_Y), rgb.data());
        return;
    }
    const int id = planeIds[plane];
    std::vector<png_bytep> rows;
    for (int y = 0; y < frame.GetHeight(id); ++y)
        rows.push_back(const_cast<png_bytep>(frame.GetReadPtr(id)) + static_cast<std::ptrdiff_t>(y) * frame.GetPitch(id));
    writeRows(fd, name, frame.GetRowSize(id), frame.GetHeight(id), false, rows);
}

} // namespace om::server
