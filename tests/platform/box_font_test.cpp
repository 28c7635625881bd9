/*
 * Checks the built-in bitmap font from single pixels up to whole lines of text. The glyph tests
 * read pixels one at a time, partly through a helper that turns a character into a text picture,
 * so that glyphs can be compared as strings and shown when a check fails. Wrapping is checked on
 * plain strings, without any pixels. The last test joins the two levels: it paints the rectangles
 * produced for a line into a grid of counters and compares that grid with the single pixels.
 */
#include "platform/box_font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Builds one text row per pixel row, '#' for lit and '.' for unlit, each ended by a newline. Two
// characters give equal strings exactly when all pixels of their cells agree.
std::string Picture(char c)
{
    std::string rows;
    for (int row = 0; row < box_font::kGlyphHeight; ++row) {
        for (int column = 0; column < box_font::kGlyphWidth; ++column) {
            rows += box_font::GlyphPixel(c, column, row) ? '#' : '.';
        }
        rows += '\n';
    }
    return rows;
}

TEST(BoxFont, EveryPrintableCharacterHasAGlyphOfItsOwn)
{
    std::set<std::string> seen;
    // The range ends at '~', code 126, so c can still step to 127 and end the loop even where char
    // is signed.
    for (char c = ' '; c <= '~'; ++c) {
        EXPECT_TRUE(box_font::HasGlyph(c)) << c;
        const std::string picture = Picture(c);
        const bool blank = picture.find('#') == std::string::npos;
        // Space must be blank and no other character may be, which catches a glyph left empty by
        // mistake.
        EXPECT_EQ(blank, c == ' ') << "'" << c << "'\n" << picture;
        // The set refuses a picture it already holds, so a glyph equal to any earlier one fails
        // here.
        EXPECT_TRUE(seen.insert(picture).second) << "'" << c << "' looks like another character\n" << picture;
    }
}

TEST(BoxFont, GlyphsKeepToTheirCellAndOnlyDescendersGoBelowTheLine)
{
    const std::string descenders = "gjpqy,_";
    for (char c = ' '; c <= '~'; ++c) {
        bool below = false;
        for (int column = 0; column < box_font::kGlyphWidth; ++column) {
            // Rows 7 and 8 lie below the line on which the letters stand. One lit pixel in either
            // row makes the character a descender.
            below = below || box_font::GlyphPixel(c, column, 7) || box_font::GlyphPixel(c, column, 8);
        }
        EXPECT_EQ(below, descenders.find(c) != std::string::npos) << "'" << c << "'\n" << Picture(c);
    }
    // Positions just outside the cell read as unlit instead of failing, so callers may probe past
    // an edge.
    EXPECT_FALSE(box_font::GlyphPixel('A', -1, 0));
    EXPECT_FALSE(box_font::GlyphPixel('A', box_font::kGlyphWidth, 0));
    EXPECT_FALSE(box_font::GlyphPixel('A', 0, box_font::kGlyphHeight));
}

TEST(BoxFont, CharactersWithoutAGlyphShowAsAQuestionMark)
{
    // The last two values are negative where char is signed, so a lookup using the character
    // directly as an index would go wrong on them.
    for (const char c : {'\0', '\x7f', '\xc3', '\xe9'}) {
        EXPECT_FALSE(box_font::HasGlyph(c));
        EXPECT_EQ(Picture(c), Picture('?'));
    }
}

TEST(BoxFont, TextIsWrappedAtSpacesNewlinesAndOverlongWords)
{
    struct Case {
        const char* text;
        // The width is counted in cells. "ScreenSaver resource file is" takes 28 of 30 columns, so
        // the next word moves down and the space at the break is dropped.
        int columns;
        std::vector<std::string> lines;
    } cases[] = {
        {"ScreenSaver resource file is corrupted. Please reinstall", 60,
         {"ScreenSaver resource file is corrupted. Please reinstall"}},
        {"ScreenSaver resource file is corrupted. Please reinstall", 30,
         {"ScreenSaver resource file is", "corrupted. Please reinstall"}},
        {"one\ntwo", 60, {"one", "two"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"a\tb", 10, {"a b"}},
        {"", 10, {""}},
        {"end\n", 10, {"end", ""}},
        // A character beyond ASCII is one cell however many bytes it takes,
        // and a line is never cut inside one.
        {"/home/zo\xc3\xab/\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8c\x99", 60, {"/home/zo?/?? ?"}},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2, {"??", "??"}},
        // Bytes of no well-formed sequence: a cell each.
        {"a\xff\xc3z\xe6\x97", 10, {"a??z??"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box_font::WrapText(c.text, c.columns), c.lines) << c.text << " in " << c.columns;
    }
}

TEST(BoxFont, ALineIsTheLitPixelsOfItsGlyphsScaled)
{
    constexpr int kScale = 3;
    std::vector<box_font::PixelRect> rects;
    box_font::AppendLine("Hi", 10, 20, kScale, rects);
    // Every lit pixel is covered exactly once, every unlit one not at all.
    const int width = 2 * box_font::kAdvance * kScale;
    const int height = box_font::kGlyphHeight * kScale;
    // One counter per scaled pixel of the two cells, with the line's origin (10, 20) taken off
    // when it is indexed.
    std::vector<int> cover(static_cast<std::size_t>(width * height), 0);
    for (const auto& r : rects) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                // The check must come before the increment and stop the test, as a pixel outside
                // the area would index beyond the counters.
                ASSERT_TRUE(x >= 10 && x < 10 + width && y >= 20 && y < 20 + height) << x << "," << y;
                ++cover[static_cast<std::size_t>((y - 20) * width + (x - 10))];
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Undoes the scaling: with kScale 3, the x values 0 to 2 all fall on column 0 of 'H',
            // and 'i' starts at 3 * kAdvance.
            const int cell = x / (box_font::kAdvance * kScale);
            const int column = x % (box_font::kAdvance * kScale) / kScale;
            const bool lit = box_font::GlyphPixel("Hi"[cell], column, y / kScale);
            EXPECT_EQ(cover[static_cast<std::size_t>(y * width + x)], lit ? 1 : 0) << x << "," << y;
        }
    }
}

} // namespace
