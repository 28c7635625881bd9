/*
 * Lays out and draws text as plain rectangles. WrapText reduces the text to one byte per cell and
 * splits it into lines; AppendLine then takes one line at a time, asks GlyphPixel about the cells
 * of each character and appends a rectangle per horizontal run. The glyph pictures are parsed into
 * row bit masks once, on first use, and are read-only from then on. Positions and sizes are plain
 * integers, so no drawing library is involved here.
 */
#include "platform/box_font.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace box_font {
namespace {

// Together with kLast this fixes the size of the picture table, '~' - ' ' + 1 = 95 entries, and
// the index of a character, c - kFirst. The pictures must therefore stay in ASCII order without
// gaps.
constexpr char kFirst = ' ';
constexpr char kLast = '~';

// One picture per character from ' ' to '~': up to nine rows of five
// columns, top first, '#' lit.
constexpr const char* kGlyphRows[kLast - kFirst + 1] = {
    "..... ..... ..... ..... ..... ..... .....", // space
    "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..", // !
    ".#.#. .#.#. ..... ..... ..... ..... .....", // "
    ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.", // #
    "..#.. .#### #.#.. .###. ..#.# ####. ..#..", // $
    "##... ##..# ...#. ..#.. .#... #..## ...##", // %
    ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#", // &
    "..#.. ..#.. .#... ..... ..... ..... .....", // '
    "...#. ..#.. .#... .#... .#... ..#.. ...#.", // (
    ".#... ..#.. ...#. ...#. ...#. ..#.. .#...", // )
    "..... ..#.. #.#.# .###. #.#.# ..#.. .....", // *
    "..... ..#.. ..#.. ##### ..#.. ..#.. .....", // +
    "..... ..... ..... ..... ..... .##.. ..#.. .#...", // ,
    "..... ..... ..... ##### ..... ..... .....", // -
    "..... ..... ..... ..... ..... .##.. .##..", // .
    "..... ....# ...#. ..#.. .#... #.... .....", // /
    ".###. #...# #..## #.#.# ##..# #...# .###.", // 0
    "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.", // 1
    ".###. #...# ....# ...#. ..#.. .#... #####", // 2
    "##### ...#. ..#.. ...#. ....# #...# .###.", // 3
    "...#. ..##. .#.#. #..#. ##### ...#. ...#.", // 4
    "##### #.... ####. ....# ....# #...# .###.", // 5
    "..##. .#... #.... ####. #...# #...# .###.", // 6
    "##### ....# ...#. ..#.. .#... .#... .#...", // 7
    ".###. #...# #...# .###. #...# #...# .###.", // 8
    ".###. #...# #...# .#### ....# ...#. .##..", // 9
    "..... .##.. .##.. ..... .##.. .##.. .....", // :
    "..... .##.. .##.. ..... .##.. ..#.. .#...", // ;
    "...#. ..#.. .#... #.... .#... ..#.. ...#.", // <
    "..... ..... ##### ..... ##### ..... .....", // =
    ".#... ..#.. ...#. ....# ...#. ..#.. .#...", // >
    ".###. #...# ....# ...#. ..#.. ..... ..#..", // ?
    ".###. #...# ....# .##.# #.#.# #.#.# .###.", // @
    ".###. #...# #...# ##### #...# #...# #...#", // A
    "####. #...# #...# ####. #...# #...# ####.", // B
    ".###. #...# #.... #.... #.... #...# .###.", // C
    "###.. #..#. #...# #...# #...# #..#. ###..", // D
    "##### #.... #.... ####. #.... #.... #####", // E
    "##### #.... #.... ####. #.... #.... #....", // F
    ".###. #...# #.... #.### #...# #...# .####", // G
    "#...# #...# #...# ##### #...# #...# #...#", // H
    ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.", // I
    "..### ...#. ...#. ...#. ...#. #..#. .##..", // J
    "#...# #..#. #.#.. ##... #.#.. #..#. #...#", // K
    "#.... #.... #.... #.... #.... #.... #####", // L
    "#...# ##.## #.#.# #.#.# #...# #...# #...#", // M
    "#...# #...# ##..# #.#.# #..## #...# #...#", // N
    ".###. #...# #...# #...# #...# #...# .###.", // O
    "####. #...# #...# ####. #.... #.... #....", // P
    ".###. #...# #...# #...# #.#.# #..#. .##.#", // Q
    "####. #...# #...# ####. #.#.. #..#. #...#", // R
    ".#### #.... #.... .###. ....# ....# ####.", // S
    "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..", // T
    "#...# #...# #...# #...# #...# #...# .###.", // U
    "#...# #...# #...# #...# #...# .#.#. ..#..", // V
    "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.", // W
    "#...# #...# .#.#. ..#.. .#.#. #...# #...#", // X
    "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..", // Y
    "##### ....# ...#. ..#.. .#... #.... #####", // Z
    ".###. .#... .#... .#... .#... .#... .###.", // [
    "..... #.... .#... ..#.. ...#. ....# .....", // backslash
    ".###. ...#. ...#. ...#. ...#. ...#. .###.", // ]
    "..#.. .#.#. #...# ..... ..... ..... .....", // ^
    "..... ..... ..... ..... ..... ..... ..... #####", // _
    ".#... ..#.. ..... ..... ..... ..... .....", // `
    "..... ..... .###. ....# .#### #...# .####", // a
    "#.... #.... #.##. ##..# #...# #...# ####.", // b
    "..... ..... .###. #.... #.... #...# .###.", // c
    "....# ....# .##.# #..## #...# #...# .####", // d
    "..... ..... .###. #...# ##### #.... .###.", // e
    "..##. .#..# .#... ###.. .#... .#... .#...", // f
    "..... ..... .#### #...# #...# #...# .#### ....# .###.", // g
    "#.... #.... #.##. ##..# #...# #...# #...#", // h
    "..#.. ..... .##.. ..#.. ..#.. ..#.. .###.", // i
    "...#. ..... ..##. ...#. ...#. ...#. ...#. #..#. .##..", // j
    "#.... #.... #..#. #.#.. ##... #.#.. #..#.", // k
    ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.", // l
    "..... ..... ##.#. #.#.# #.#.# #.#.# #.#.#", // m
    "..... ..... #.##. ##..# #...# #...# #...#", // n
    "..... ..... .###. #...# #...# #...# .###.", // o
    "..... ..... ####. #...# #...# #...# ####. #.... #....", // p
    "..... ..... .#### #...# #...# #...# .#### ....# ....#", // q
    "..... ..... #.##. ##..# #.... #.... #....", // r
    "..... ..... .###. #.... .###. ....# ####.", // s
    ".#... .#... ###.. .#... .#... .#..# ..##.", // t
    "..... ..... #...# #...# #...# #..## .##.#", // u
    "..... ..... #...# #...# #...# .#.#. ..#..", // v
    "..... ..... #...# #...# #.#.# #.#.# .#.#.", // w
    "..... ..... #...# .#.#. ..#.. .#.#. #...#", // x
    "..... ..... #...# #...# #...# #...# .#### ....# .###.", // y
    "..... ..... ##### ...#. ..#.. .#... #####", // z
    "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#.", // {
    "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#..", // |
    ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#...", // }
    "..... ..... .#... #.#.# ...#. ..... .....", // ~
};

using GlyphBits = std::array<std::uint8_t, kGlyphHeight>;

// Reads a picture into one byte per row, with the leftmost column in the highest of the five bits
// used: "#...#" becomes binary 10001, and "..#.." becomes 00100. A space ends a row. Rows that a
// picture leaves out stay zero, which is why most pictures can stop after seven rows and just the
// ones with descenders go on.
GlyphBits Parse(const char* picture)
{
    GlyphBits bits{};
    int row = 0;
    int column = 0;
    for (const char* p = picture; *p != '\0' && row < kGlyphHeight; ++p) {
        if (*p == ' ') {
            ++row;
            column = 0;
            continue;
        }
        // The width test keeps the shift count from going negative if a row has more than five
        // columns; the excess is ignored.
        if (*p == '#' && column < kGlyphWidth) {
            bits[static_cast<std::size_t>(row)] |= static_cast<std::uint8_t>(1u << (kGlyphWidth - 1 - column));
        }
        ++column;
    }
    return bits;
}

const GlyphBits& Bits(char c)
{
    // Initialised on the first call and, by the rules for static locals, once even if several
    // threads arrive together. Later calls just index it.
    static const auto table = [] {
        std::array<GlyphBits, kLast - kFirst + 1> all{};
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = Parse(kGlyphRows[i]);
        }
        return all;
    }();
    // The substitution must come before the subtraction: a character outside the range would
    // otherwise index outside the table.
    const char shown = HasGlyph(c) ? c : '?';
    return table[static_cast<std::size_t>(shown - kFirst)];
}

} // namespace

// Holds whether char is signed or not: a byte of 0x80 or more is either negative, and so below '
// ', or above '~'.
bool HasGlyph(char c) { return c >= kFirst && c <= kLast; }

bool GlyphPixel(char c, int column, int row)
{
    // Coordinates outside the cell count as unlit, so a caller may probe past the edges; the test
    // also guards the row index and the shift below.
    if (column < 0 || column >= kGlyphWidth || row < 0 || row >= kGlyphHeight) {
        return false;
    }
    // Uses the same bit order as Parse: column 0 is shifted down by 4 and column 4 by 0. Changing
    // one without the other mirrors the letters.
    return (Bits(c)[static_cast<std::size_t>(row)] >> (kGlyphWidth - 1 - column) & 1u) != 0;
}

std::string OneCellPerCharacter(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // ASCII bytes pass through unchanged, control characters included, so WrapText still finds
        // its '\n' and tabs afterwards.
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The length a well-formed sequence of this lead byte has; a
        // sequence cut short or a stray byte is one cell of its own.
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                                  : 1;
        // Counts the lead byte and then as many continuation bytes (10xxxxxx) as are present, up
        // to the expected length, without reading past the end of the text.
        std::size_t taken = 1;
        while (taken < length && i + taken < text.size() &&
               (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
            ++taken;
        }
        out += '?';
        // A complete sequence is skipped whole: E2 82 AC gives one '?'. If it is cut short, just
        // the lead byte is consumed and the rest is looked at afresh, so E2 82 at the end gives
        // two, while E2 followed by 'A' gives '?' and keeps the 'A'.
        i += taken == length ? length : 1;
    }
    return out;
}

std::vector<std::string> WrapText(std::string_view whole, int maxColumns)
{
    // The conversion comes before any measuring, because from here on one byte is one column and a
    // cut can't split a character. The view below points into this string, which must outlive it.
    const std::string shown = OneCellPerCharacter(whole);
    const std::string_view text = shown;
    // A limit of zero or less is taken as one column; a width of 0 would cut nothing off a word
    // and the loop below would not end.
    const std::size_t width = maxColumns > 0 ? static_cast<std::size_t>(maxColumns) : 1;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The test is <= so that an empty text still gives one empty line, and a text that ends in
    // '\n' gives an empty last line: "a\n" becomes "a" and "".
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string rest(text.substr(start, end - start));
        for (char& c : rest) {
            c = c == '\t' || c == '\r' ? ' ' : c;
        }
        while (rest.size() > width) {
            // The search starts at index width, one past the last column, since a space there is
            // dropped and the word before it fits exactly. With width 5, "ab cdefghi" gives "ab",
            // then "cdefg" from the word that is too long, then "hi".
            std::size_t cut = rest.rfind(' ', width);
            // A space at index 0 doesn't count as a break, as it would yield an empty line; the
            // text is then cut at the full width.
            const bool atSpace = cut != std::string::npos && cut > 0;
            cut = atSpace ? cut : width;
            lines.push_back(rest.substr(0, cut));
            // Removes the space that was broken at, but just that one, so further spaces in a row
            // begin the next line. After a cut inside a word nothing is dropped.
            rest.erase(0, atSpace ? cut + 1 : cut);
        }
        lines.push_back(rest);
        if (end == text.size()) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Appends to out without clearing it, so several lines can be gathered in one list; the caller
// moves y down between them. Blank cells add nothing.
void AppendLine(std::string_view line, int x, int y, int scale, std::vector<PixelRect>& out)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The advance is one column wider than the glyph, which leaves the gap between letters. At
        // scale 2 the second character starts 12 pixels right of x.
        const int left = x + static_cast<int>(i) * kAdvance * scale;
        for (int row = 0; row < kGlyphHeight; ++row) {
            int column = 0;
            while (column < kGlyphWidth) {
                if (!GlyphPixel(line[i], column, row)) {
                    ++column;
                    continue;
                }
                const int runStart = column;
                while (column < kGlyphWidth && GlyphPixel(line[i], column, row)) {
                    ++column;
                }
                // The run covers runStart up to but not including column. The '-' at scale 2 thus
                // gives a single rectangle 10 wide and 2 high, 6 below y, instead of five squares.
                out.push_back(PixelRect{left + runStart * scale, y + row * scale, (column - runStart) * scale, scale});
            }
        }
    }
}

} // namespace box_font
