#include "frameserver/clips/caption.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frameserver/clips/bitmap_font.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/env/pixel_format.h"
#include "host/environment.h"

namespace om::server {

namespace {

// Limited-range black and white: captions look the same on pictures and on masks. At
// higher depths they are shifted, as limited-range levels are; planar RGB takes full
// black and white in every plane.
struct Inks {
    int box[3];
    int ink[3];
};

Inks inksOf(const VideoInfo& vi)
{
    const int shift = vi.BitsPerComponent() - 8;
    if (vi.IsPlanarRGB()) {
        const int white = (1 << vi.BitsPerComponent()) - 1;
        return {{0, 0, 0}, {white, white, white}};
    }
    const int neutral = 128 << shift;
    return {{16 << shift, neutral, neutral}, {235 << shift, neutral, neutral}};
}

// The first `count` characters of text, counting a multi-byte character as one.
std::string prefix(const std::string& text, int count)
{
    std::size_t i = 0;
    for (int seen = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && seen++ == count) break;
    }
    return text.substr(0, i);
}

} // namespace

CaptionClip::CaptionClip(PClip child, std::string text, int scale) : child_(std::move(child)), text_(std::move(text)), scale_(scale) {}

int CaptionClip::defaultScale(int frameWidth)
{
    return std::clamp(frameWidth / 160, 1, 4);
}

PVideoFrame CaptionClip::GetFrame(int n, IScriptEnvironment* env)
{
    PVideoFrame f = child_->GetFrame(n, env);
    if (text_.empty()) return f;
    env->MakeWritable(&f);
    const VideoInfo& vi = child_->GetVideoInfo();
    const int bytes = sampleBytesOf(vi);
    const int width = vi.width, height = vi.height;
    const int pad = 2 * scale_, cell = BitmapFont::advance * scale_;
    const int fits = std::max(0, (width - 2 * pad + scale_) / cell);
    const std::string shown = prefix(text_, fits);
    const int boxWidth = std::min(width, 2 * pad + BitmapFont::length(shown) * cell - scale_);
    const int boxHeight = std::min(height, 2 * pad + BitmapFont::glyphHeight * scale_);
    if (boxWidth <= 0) return f;

    const Inks inks = inksOf(vi);
    const int planes = planeCountOf(*f);
    Plane plane[3]{};
    for (int k = 0; k < planes; ++k) {
        plane[k] = writablePlane(f, k);
        // Each subsampled sample under the box serves samples inside it; rounding up
        // keeps the box's border free of the picture's colour.
        const int sx = k ? vi.SubsamplingLog2W() : 0, sy = k ? vi.SubsamplingLog2H() : 0;
        fillRows(plane[k], std::min(plane[k].rowBytes / bytes, (boxWidth + (1 << sx) - 1) >> sx),
                 std::min(plane[k].height, (boxHeight + (1 << sy) - 1) >> sy), inks.box[k], bytes);
    }

    const int inked = vi.IsPlanarRGB() ? 3 : 1; // YUV ink is luma alone
    BitmapFont::draw(shown, pad, pad, scale_, [&](int x, int row) {
        if (x >= width || row >= height) return;
        for (int k = 0; k < inked; ++k) {
            BYTE* at = plane[k].data + static_cast<std::ptrdiff_t>(row) * plane[k].pitch + x * bytes;
            const auto v = static_cast<std::uint16_t>(inks.ink[k]);
            if (bytes == 1) *at = static_cast<BYTE>(v);
            else std::memcpy(at, &v, 2);
        }
    });
    return f;
}

} // namespace om::server
