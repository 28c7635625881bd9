// The message box's own lettering: a 5 x 9 bitmap font of the printable
// ASCII characters, built in, so that a box needs no font from the X server
// (a server may have none but its built-ins, or none at all).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace box_font {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 9; // seven rows above the baseline, two below
constexpr int kAdvance = kGlyphWidth + 1;
constexpr int kLineHeight = kGlyphHeight + 3;

// Whether the pixel (column, row) of the character's glyph is lit. A
// character without a glyph of its own is drawn as '?'.
bool GlyphPixel(char c, int column, int row);
bool HasGlyph(char c);

// UTF-8 text with each character beyond ASCII (a whole sequence of bytes)
// as one '?', so that it takes one cell as it would in the user's own font;
// a byte that begins no well-formed sequence is a '?' of its own.
std::string OneCellPerCharacter(std::string_view text);

// The text as lines of at most maxColumns characters: broken at '\n', and
// at the last space that fits (a longer word is cut). Tabs become spaces,
// and characters beyond ASCII one '?' each (OneCellPerCharacter).
std::vector<std::string> WrapText(std::string_view text, int maxColumns);

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The lit pixels of one line drawn with its top left at (x, y), each pixel
// scale x scale; horizontal runs are joined into one rectangle.
void AppendLine(std::string_view line, int x, int y, int scale, std::vector<PixelRect>& out);

} // namespace box_font
