/*
 * Draws into a single buffer of three bytes per pixel. Every shape ends in point, which drops
 * pixels outside the canvas: line stamps squares through fill, and text passes on each glyph
 * pixel. Reading with at has no such check, so its coordinates must lie inside.
 */
#include "cli/canvas.h"

#include <algorithm>
#include <cstdlib>

#include "frameserver/clips/bitmap_font.h"

namespace om::cli {

using server::BitmapFont;

Canvas::Canvas(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 3)
{
    fill(0, 0, width, height, background);
}

Rgb Canvas::at(int x, int y) const
{
    const std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {p[0], p[1], p[2]};
}

void Canvas::point(int x, int y, Rgb c)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void Canvas::fill(int x0, int y0, int x1, int y1, Rgb c)
{
    // Clipping first keeps the loops short for huge rectangles; one wholly outside becomes empty.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width_), y1 = std::min(y1, height_);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) point(x, y, c);
}

void Canvas::line(int x0, int y0, int x1, int y1, Rgb c, int thickness)
{
    // Bresenham's walk with a square pen centred on each step.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Thickness 4 gives before 1 and after 3, so the pen covers x0 - 1 to x0 + 2.
    const int before = (thickness - 1) / 2, after = thickness - before;
    int error = dx + dy;
    for (;;) {
        fill(x0 - before, y0 - before, x0 + after, y0 + after, c);
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

int Canvas::text(std::string_view text, int x, int y, int scale, Rgb c)
{
    return BitmapFont::draw(text, x, y, scale, [&](int px, int py) { point(px, py, c); });
}

int Canvas::textWidth(std::string_view text, int scale)
{
    const int n = BitmapFont::length(text);
    // The last glyph needs no gap after it, hence one column less before scaling.
    return n == 0 ? 0 : (n * BitmapFont::advance - 1) * scale;
}

int Canvas::textHeight(int scale)
{
    return BitmapFont::glyphHeight * scale;
}

} // namespace om::cli
