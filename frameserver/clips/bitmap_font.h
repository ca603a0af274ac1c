#pragma once
// A 5x8 bitmap font (seven rows and a descender) for printable ASCII, small enough to embed: captions on frames
// and the labels of the statistics plot are drawn with it.

#include <cstdint>
#include <functional>
#include <string_view>

namespace om::server {

struct BitmapFont {
    static constexpr int glyphWidth = 5, glyphHeight = 8;
    // The cell one character takes: the glyph and a gap of one column and one row.
    static constexpr int advance = 6, lineHeight = 9;

    // Column x (0..4) of a character's glyph, bit y (0 = top, 7 = descender) set where it is inked.
    // Characters outside printable ASCII show as '?'.
    static std::uint8_t column(unsigned char c, int x);

    // The characters a text shows: one per UTF-8 sequence, so a multi-byte
    // character takes one cell (as '?'), not several.
    static int length(std::string_view text);

    // Calls plot(x, y) for every inked pixel of text drawn from (x0, y0), each font
    // pixel a scale x scale square. Returns the width drawn, in pixels.
    static int draw(std::string_view text, int x0, int y0, int scale, const std::function<void(int, int)>& plot);
};

} // namespace om::server
