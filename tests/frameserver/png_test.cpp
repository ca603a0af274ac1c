// PNG output: the colour conversion, and pictures that decode to what was written.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>

#include "frameserver/env/environment.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/sinks/png_writer.h"
#include "tests/support/clips.h"
#include "tests/support/frameserver_files.h"

namespace om::server {
namespace {

// Builds frames from small formulas, has writePng write them through an open descriptor, and reads
// the files back with libpng. There are two readers: decode uses libpng's simplified interface and
// gives 8-bit grey or RGB pixels, while decodeRaw keeps the stored bit depth and the declared
// significant bits. Expected samples come from a table of known colours, from frameToRgb, or from
// formulas worked out beside the test. A file that cannot be read comes back as an empty picture,
// so the comparison that follows fails. The last test makes the write itself fail and checks the
// message.
struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> pixels;
};

Decoded decode(const std::string& path)
{
    png_image image{};
    // The simplified reader wants a zeroed structure with its version set before the first call;
    // without it libpng refuses to read.
    image.version = PNG_IMAGE_VERSION;
    Decoded d;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
    const bool grey = !(image.format & PNG_FORMAT_FLAG_COLOR);
    // Chosen before the buffer is sized, because PNG_IMAGE_SIZE counts the channels of this
    // format: 70x22 pixels take 1540 bytes as grey and 4620 as RGB.
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    d.width = static_cast<int>(image.width);
    d.height = static_cast<int>(image.height);
    d.channels = grey ? 1 : 3;
    d.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for packed rows, the layout of the vectors compared with. A failed
    // read drops the pixels, so a half-decoded picture cannot pass for a match.
    if (!png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr)) d.pixels.clear();
    return d;
}

// Flat pictures, so the result depends on the conversion alone. For Y 81, U 90, V 240 the rule in
// rgb8 gives red (298*65 + 409*112 + 128) >> 8 = 255, green 2 >> 8 = 0, and blue -110 >> 8 = -1,
// which clamps to 0.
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
        // Four pixels of three bytes. A shorter result must stop the test here, as the next check
        // indexes up to 11.
        ASSERT_EQ(rgb.size(), 12u);
        // Bytes 9 to 11 are the last pixel, the one furthest from the start of the frame.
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
        // Luma ends at 16 + 3*69 + 21 = 244, so it never wraps. U varies only across and V only
        // down, which tells a horizontal slip from a vertical one.
        return static_cast<std::uint8_t>(p == 0 ? 16 + 3 * x + y : p == 1 ? 60 + 9 * x : 200 - 11 * y);
    });
    // Plane -1 asks for the whole picture in colour, 0 to 2 for one plane shown as grey.
    for (int plane : {-1, 0, 1, 2}) {
        const std::string path = dir.file(std::to_string(plane + 1) + ".png");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        writePng(fd, path, *f, plane);
        ::close(fd);
        const Decoded d = decode(path);
        if (plane < 0) {
            EXPECT_EQ(d.width, 70);
            EXPECT_EQ(d.channels, 3);
            // The conversion has its own test above, so comparing with frameToRgb leaves only the
            // writing of the file to be judged here.
            EXPECT_EQ(d.pixels, frameToRgb(*f));
        } else {
            const test::PlaneImage img = test::planeOf(f, plane);
            EXPECT_EQ(d.width, img.width) << plane;
            EXPECT_EQ(d.height, img.height) << plane;
            EXPECT_EQ(d.pixels, img.samples) << plane;
        }
    }
}

// A picture as libpng reads it without any transformation: 16-bit samples as they are.
struct Raw {
    // A file without an sBIT chunk gets significant equal to bits. Zeros mean that the file could
    // not be read.
    int width = 0, height = 0, channels = 0, bits = 0, significant = 0;
    std::vector<int> samples;
};

Raw decodeRaw(const std::string& path)
{
    Raw r;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return r;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports an error by jumping back here, so this must be
    // set before the reading calls. The error path releases the reader and the file and returns a
    // fresh, empty Raw.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        file = nullptr;
        return Raw{};
    }
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    r.width = static_cast<int>(png_get_image_width(png, info));
    r.height = static_cast<int>(png_get_image_height(png, info));
    r.channels = png_get_channels(png, info);
    r.bits = png_get_bit_depth(png, info);
    png_color_8p sbit = nullptr;
    // A grey file keeps its depth in the gray field; for colour, red stands for the three
    // channels.
    r.significant = png_get_sBIT(png, info, &sbit) ? (r.channels == 1 ? sbit->gray : sbit->red) : r.bits;
    png_bytepp rows = png_get_rows(png, info);
    // PNG stores 16-bit samples high byte first, so the bytes 0x12 0x34 become 0x1234. The inner
    // index counts samples, not pixels.
    for (int y = 0; y < r.height; ++y)
        for (int i = 0; i < r.width * r.channels; ++i)
            r.samples.push_back(r.bits == 16 ? rows[y][2 * i] << 8 | rows[y][2 * i + 1] : rows[y][i]);
    // The rows belong to info and go with it, so this has to follow the copying.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return r;
}

// A frame of any format whose plane k holds sample(k, x, y).
PVideoFrame makeDeepFrame(Environment& env, int pixelType, int width, int height,
                          const std::function<int(int k, int x, int y)>& sample)
{
    VideoInfo vi;
    vi.width = width;
    vi.height = height;
    vi.pixel_type = pixelType;
    PVideoFrame f = env.NewVideoFrame(vi);
    const int bytes = vi.BitsPerComponent() > 8 ? 2 : 1;
    for (int k = 0; k < planeCountOf(*f); ++k) {
        const Plane p = writablePlane(f, k);
        // Row length is in bytes, so dividing by the sample size gives the plane's own width,
        // which also suits subsampled chroma.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.rowBytes / bytes; ++x) {
                const auto v = static_cast<std::uint16_t>(sample(k, x, y));
                // Pitch counts bytes, not samples. At 8 bits only the first byte of v is copied,
                // which is its low byte on a little-endian machine.
                std::memcpy(p.data + static_cast<std::ptrdiff_t>(y) * p.pitch + x * bytes, &v, static_cast<std::size_t>(bytes));
            }
    }
    return f;
}

// The same file name serves again and again; O_TRUNC clears the earlier picture. An exception from
// writePng passes through to the caller, which the greyscale check relies on.
Raw written(const test::ScratchDir& dir, const PVideoFrame& f, int plane)
{
    const std::string path = dir.file("p.png");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    writePng(fd, path, *f, plane);
    ::close(fd);
    return decodeRaw(path);
}

// The 8-bit rule on 8-bit samples, the reference for every depth.
std::vector<int> rgb8(int y, int u, int v)
{
    // Fixed point with 8 fractional bits: 298/256 is about 255/219, which stretches limited-range
    // luma to full range. Adding 128 rounds before the shift. Grey at Y 126 gives 298*110 + 128 =
    // 32908, and >> 8 makes it 128.
    const int c = 298 * (y - 16), d = u - 128, e = v - 128;
    return {std::clamp((c + 409 * e + 128) >> 8, 0, 255), std::clamp((c - 100 * d - 208 * e + 128) >> 8, 0, 255),
            std::clamp((c + 516 * d + 128) >> 8, 0, 255)};
}

// YUV of every subsampling and depth: each pixel takes the chroma sample covering it,
// and a deeper frame holding 8-bit samples times 2^(bits-8) (limited range at that
// depth) gives the 8-bit colours on the 16-bit scale, within one 8-bit step's rounding.
TEST(PngTest, YuvAtEveryDepthAndSubsamplingIsTheEightBitColourOnItsScale)
{
    Environment env;
    test::ScratchDir dir;
    // The shifts are powers of two: 1 halves the chroma plane on that axis, 2 quarters it, 0 keeps
    // it whole.
    struct Case {
        int family, bits, shiftW, shiftH;
    };
    const Case cases[] = {
        {VideoInfo::CS_GENERIC_YUV422, 8, 1, 0},  {VideoInfo::CS_GENERIC_YUV444, 8, 0, 0},
        {VideoInfo::CS_GENERIC_YUV411, 8, 2, 0},  {VideoInfo::CS_GENERIC_YUV420, 10, 1, 1},
        {VideoInfo::CS_GENERIC_YUV422, 12, 1, 0}, {VideoInfo::CS_GENERIC_YUV444, 14, 0, 0},
        {VideoInfo::CS_GENERIC_YUV444, 16, 0, 0}, {VideoInfo::CS_GENERIC_YUV420, 16, 1, 1},
    };
    // Chroma differs between neighbours, and luma reaches past both ends of the range.
    const auto sample8 = [](int k, int x, int y) {
        // The mask keeps chroma within 8 bits so that it still fits after scaling: 60 + 9*22 = 258
        // becomes 2. Luma needs none, as it ends at 3*39 + 7*11 = 194.
        return k == 0 ? 3 * x + 7 * y : k == 1 ? (60 + 9 * x) & 255 : (230 - 11 * y) & 255;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + "-bit, chroma shifts " + std::to_string(c.shiftW) + "," +
                     std::to_string(c.shiftH));
        const int width = 40, height = 12, s = c.bits - 8;
        const PVideoFrame f = makeDeepFrame(env, VideoInfo::planarFormat(c.family, c.bits), width, height,
                                            [&](int k, int x, int y) { return sample8(k, x, y) << s; });
        const Raw r = written(dir, f, -1);
        ASSERT_EQ(r.width, width);
        ASSERT_EQ(r.channels, 3);
        EXPECT_EQ(r.bits, c.bits == 8 ? 8 : 16);
        EXPECT_EQ(r.significant, r.bits); // the full 16-bit scale, whatever the depth
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Shifting the coordinates finds the covering chroma sample: with shiftW 2, pixels
                // 4 to 7 share chroma column 1.
                const std::vector<int> expected =
                    rgb8(sample8(0, x, y), sample8(1, x >> c.shiftW, y >> c.shiftH), sample8(2, x >> c.shiftW, y >> c.shiftH));
                for (int i = 0; i < 3; ++i) {
                    const int got = r.samples[static_cast<std::size_t>((y * width + x) * 3 + i)];
                    // 257 times an 8-bit colour is that colour on the 16-bit scale.
                    worst = std::max(worst, c.bits == 8 ? std::abs(got - expected[i]) * 257
                                                        : std::abs(got - 257 * expected[i]));
                }
            }
        // At 8 bits the match must be exact. Deeper frames may differ by 257, one 8-bit step on
        // the 16-bit scale, since rgb8 has already rounded to whole 8-bit steps.
        EXPECT_EQ(c.bits == 8 ? worst : 0, 0);
        EXPECT_LE(worst, 257);
    }
    // Black and white are exact at every depth.
    for (int bits : {10, 16}) {
        const int s = bits - 8;
        // Limited-range ends and what they must become: at 10 bits, Y 16 is stored as 64 and 235
        // as 940. Chroma is held at 128 on the same scale, which is neutral.
        for (const std::pair<int, int>& ends : {std::pair{16, 0}, std::pair{235, 65535}}) {
            const int luma = ends.first;
            const PVideoFrame f = makeDeepFrame(env, VideoInfo::planarFormat(VideoInfo::CS_GENERIC_YUV420, bits), 4, 2,
                                                [&](int k, int, int) { return (k ? 128 : luma) << s; });
            // 4x2 pixels of three channels make the 24 samples.
            EXPECT_EQ(written(dir, f, -1).samples, std::vector<int>(24, ends.second)) << bits << "-bit Y " << luma;
        }
    }
}

// Greyscale, planar RGB and single planes show their samples: as they are at 8 and 16
// bits, on the 16-bit scale (the full mask white) at 10 to 14 bits, saying their depth.
TEST(PngTest, GreyRgbAndPlanesShowTheirSamplesOnTheirScale)
{
    Environment env;
    test::ScratchDir dir;
    struct Case {
        int family, bits, plane, channels;
    };
    const Case cases[] = {
        {VideoInfo::CS_GENERIC_Y, 8, -1, 1},     {VideoInfo::CS_GENERIC_Y, 10, -1, 1},
        {VideoInfo::CS_GENERIC_Y, 16, -1, 1},    {VideoInfo::CS_GENERIC_RGBP, 8, -1, 3},
        {VideoInfo::CS_GENERIC_RGBP, 12, -1, 3}, {VideoInfo::CS_GENERIC_YUV444, 16, 2, 1},
        {VideoInfo::CS_GENERIC_YUV420, 14, 1, 1}, {VideoInfo::CS_GENERIC_Y, 12, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + "-bit family " + std::to_string(c.family) + ", plane " +
                     std::to_string(c.plane));
        const int max = (1 << c.bits) - 1;
        // Both ends of the scale, and values between.
        const auto sample = [&](int k, int x, int y) { return std::min(max, (x * 977 + y * 131 + k * 3001) % (max + 64)); };
        const PVideoFrame f = makeDeepFrame(env, VideoInfo::planarFormat(c.family, c.bits), 24, 8, sample);
        const Raw r = written(dir, f, c.plane);
        // Only the 4:2:0 chroma case is subsampled: its plane of the 24x8 frame is 12x4.
        const int shift = c.family == VideoInfo::CS_GENERIC_YUV420 && c.plane > 0 ? 1 : 0;
        ASSERT_EQ(r.width, 24 >> shift);
        ASSERT_EQ(r.channels, c.channels);
        EXPECT_EQ(r.bits, c.bits == 8 ? 8 : 16);
        // Stretched samples still carry only their source depth, so that is what the file
        // declares; the converted YUV above declares the full output depth instead.
        EXPECT_EQ(r.significant, c.bits);
        std::vector<int> expected;
        // Planar RGB keeps its planes in the order G, B, R while PNG wants R, G, B, hence 2, 0, 1.
        // For a whole grey picture, plane -1 is raised to 0.
        for (int y = 0; y < 8 >> shift; ++y)
            for (int x = 0; x < 24 >> shift; ++x)
                for (const int k : c.channels == 3 ? std::vector<int>{2, 0, 1} : std::vector<int>{std::max(c.plane, 0)}) {
                    const double v = sample(k, x, y);
                    // The mask maps to white exactly: at 10 bits 1023 becomes 65535, where a plain
                    // shift by 6 would stop at 65472. At 16 bits the factor is 1 and the value
                    // stays. Working in double keeps v * 65535 from overflowing an int.
                    expected.push_back(c.bits == 8 ? static_cast<int>(v) : static_cast<int>(std::lround(v * 65535 / max)));
                }
        EXPECT_EQ(r.samples, expected);
    }
    // A greyscale clip has no chroma plane to show.
    const PVideoFrame grey = makeDeepFrame(env, VideoInfo::CS_Y8, 8, 8, [](int, int, int) { return 0; });
    try {
        written(dir, grey, 1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the clip is greyscale: it has no U plane to show (--plane Y shows its only one)");
    }
}

TEST(PngTest, AFailedWriteSaysWhy)
{
    Environment env;
    // This Linux device opens normally and then refuses writes for lack of space, so the error has
    // to come from writing, not from opening.
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    const PVideoFrame f = test::makeFrame(env, 64, 64, [](int, int x, int y) { return static_cast<std::uint8_t>(x * y); });
    try {
        writePng(fd, "/dev/full", *f, -1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The path in the message is the one handed to writePng beside the descriptor.
        EXPECT_STREQ(e.what(), "cannot write to /dev/full: No space left on device");
    }
    ::close(fd);
}

} // namespace
} // namespace om::server
