#pragma once
// An RGB picture to draw plots on: rectangles, lines and text in the bitmap font.

#include <cstdint>
#include <string_view>
#include <vector>

namespace om::cli {

struct Rgb {
    std::uint8_t r, g, b;
};

class Canvas {
public:
    Canvas(int width, int height, Rgb background);

    int width() const { return width_; }
    int height() const { return height_; }
    // Interleaved RGB rows, top row first.
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    Rgb at(int x, int y) const;

    // Everything drawn is cut at the canvas's edges.
    void point(int x, int y, Rgb colour);
    void fill(int x0, int y0, int x1, int y1, Rgb colour); // [x0, x1) x [y0, y1)
    void line(int x0, int y0, int x1, int y1, Rgb colour, int thickness = 1);
    // Returns the width of the text; (x, y) is its top-left corner.
    int text(std::string_view text, int x, int y, int scale, Rgb colour);
    static int textWidth(std::string_view text, int scale);
    static int textHeight(int scale);

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};

} // namespace om::cli
