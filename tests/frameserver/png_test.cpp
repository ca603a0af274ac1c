// PNG output: the colour conversion, and pictures that decode to what was written.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include "frameserver/env/environment.h"
#include "frameserver/sinks/png_writer.h"
#include "tests/support/clips.h"
#include "tests/support/frameserver_files.h"

namespace om::server {
namespace {

struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> pixels;
};

Decoded decode(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Decoded d;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
    const bool grey = !(image.format & PNG_FORMAT_FLAG_COLOR);
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    d.width = static_cast<int>(image.width);
    d.height = static_cast<int>(image.height);
    d.channels = grey ? 1 : 3;
    d.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr)) d.pixels.clear();
    return d;
}

TEST(PngTest, LimitedRangeBt601Colours)
{
    Environment env;
    struct Case {
        std::uint8_t y, u, v, r, g, b;
    };
    // Black, white, the primaries of the standard's colour bars, below black, above white.
    const Case cases[] = {{16, 128, 128, 0, 0, 0},     {235, 128, 128, 255, 255, 255}, {81, 90, 240, 255, 0, 0},
                          {145, 54, 34, 0, 255, 1},    {41, 240, 110, 0, 0, 255},      {0, 128, 128, 0, 0, 0},
                          {255, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128}};
    for (const Case& c : cases) {
        const PVideoFrame f = test::makeFrame(env, 2, 2, [&](int p, int, int) { return p == 0 ? c.y : p == 1 ? c.u : c.v; });
        const std::vector<std::uint8_t> rgb = frameToRgb(*f);
        ASSERT_EQ(rgb.size(), 12u);
        EXPECT_EQ((std::vector<int>{rgb[9], rgb[10], rgb[11]}), (std::vector<int>{c.r, c.g, c.b}))
            << int(c.y) << " " << int(c.u) << " " << int(c.v);
    }
}

TEST(PngTest, PicturesDecodeToTheFrame)
{
    Environment env;
    test::ScratchDir dir;
    // Chroma differs between neighbours so that misplaced upsampling shows.
    const PVideoFrame f = test::makeFrame(env, 70, 22, [](int p, int x, int y) {
        return static_cast<std::uint8_t>(p == 0 ? 16 + 3 * x + y : p == 1 ? 60 + 9 * x : 200 - 11 * y);
    });
    for (int plane : {-1, 0, 1, 2}) {
        const std::string path = dir.file(std::to_string(plane + 1) + ".png");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        writePng(fd, path, *f, plane);
        ::close(fd);
        const Decoded d = decode(path);
        if (plane < 0) {
            EXPECT_EQ(d.width, 70);
            EXPECT_EQ(d.channels, 3);
            EXPECT_EQ(d.pixels, frameToRgb(*f));
        } else {
            const test::PlaneImage img = test::planeOf(f, plane);
            EXPECT_EQ(d.width, img.width) << plane;
            EXPECT_EQ(d.height, img.height) << plane;
            EXPECT_EQ(d.pixels, img.samples) << plane;
        }
    }
}

TEST(PngTest, AFailedWriteSaysWhy)
{
    Environment env;
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    const PVideoFrame f = test::makeFrame(env, 64, 64, [](int, int x, int y) { return static_cast<std::uint8_t>(x * y); });
    try {
        writePng(fd, "/dev/full", *f, -1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot write to /dev/full: No space left on device");
    }
    ::close(fd);
}

} // namespace
} // namespace om::server
