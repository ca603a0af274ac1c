#include "frameserver/clips/caption.h"

#include <algorithm>
#include <cstring>

#include "frameserver/clips/bitmap_font.h"
#include "host/environment.h"

namespace om::server {

namespace {

// Limited-range black and white: captions look the same on pictures and on masks.
constexpr BYTE boxLuma = 16, inkLuma = 235, neutralChroma = 128;

void fillRect(VideoFrame& f, int plane, int width, int height, BYTE value)
{
    BYTE* d = f.GetWritePtr(plane);
    for (int y = 0; y < height; ++y) std::memset(d + static_cast<std::ptrdiff_t>(y) * f.GetPitch(plane), value, static_cast<std::size_t>(width));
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
    const int width = f->GetRowSize(PLANAR_Y), height = f->GetHeight(PLANAR_Y);
    const int pad = 2 * scale_, cell = BitmapFont::advance * scale_;
    const int fits = std::max(0, (width - 2 * pad + scale_) / cell);
    const std::string shown = prefix(text_, fits);
    const int boxWidth = std::min(width, 2 * pad + BitmapFont::length(shown) * cell - scale_);
    const int boxHeight = std::min(height, 2 * pad + BitmapFont::glyphHeight * scale_);
    if (boxWidth <= 0) return f;

    fillRect(*f, PLANAR_Y, boxWidth, boxHeight, boxLuma);
    // Each chroma sample under the box serves luma inside it; rounding up keeps the
    // box's border free of the picture's colour.
    const int chromaWidth = std::min(f->GetRowSize(PLANAR_U), (boxWidth + 1) / 2);
    const int chromaHeight = std::min(f->GetHeight(PLANAR_U), (boxHeight + 1) / 2);
    fillRect(*f, PLANAR_U, chromaWidth, chromaHeight, neutralChroma);
    fillRect(*f, PLANAR_V, chromaWidth, chromaHeight, neutralChroma);

    BYTE* y = f->GetWritePtr(PLANAR_Y);
    const int pitch = f->GetPitch(PLANAR_Y);
    BitmapFont::draw(shown, pad, pad, scale_, [&](int x, int row) {
        if (x < width && row < height) y[static_cast<std::ptrdiff_t>(row) * pitch + x] = inkLuma;
    });
    return f;
}

} // namespace om::server
