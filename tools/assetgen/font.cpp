// A small stroke alphabet, drawn with round-ended strokes so it stays smooth
// at any size. Glyphs live on a 4 × 6 grid, y downwards.
#include "catalogue.h"
#include "image.h"

#include <cctype>
#include <map>
#include <sstream>

namespace assetgen {

namespace {

// Each glyph is a list of "x,y" points parted by spaces, with "|" between strokes; the points of
// one stroke are joined by straight lines. This outline ends on its first point to close the ring,
// and Q reuses it with a tail added.
const std::string kO = "2,0 0.9,0.3 0.2,1.3 0,3 0.2,4.7 0.9,5.7 2,6 3.1,5.7 3.8,4.7 4,3 3.8,1.3 3.1,0.3 2,0";
const std::string kP = "0,6 0,0 2.8,0 3.6,0.5 3.9,1.5 3.6,2.6 2.8,3.1 0,3.1";

// The table is built on the first call and then shared. Its keys are capitals, digits and
// punctuation, so a caller has to turn lower case into upper case before looking a character up.
const std::map<char, std::string>& Glyphs()
{
    static const std::map<char, std::string> glyphs = {
        {'A', "0,6 2,0 4,6|0.8,3.8 3.2,3.8"},
        {'B', "0,0 0,6 2.8,6 3.6,5.4 3.8,4.5 3.4,3.5 2.6,3 0,3|0,0 2.6,0 3.3,0.5 3.5,1.4 3.2,2.4 2.6,3"},
        {'C', "4,1 3.2,0.2 2,0 0.9,0.3 0.2,1.3 0,3 0.2,4.7 0.9,5.7 2,6 3.2,5.8 4,5"},
        {'D', "0,0 0,6 2,6 3.2,5.6 3.8,4.6 4,3 3.8,1.4 3.2,0.4 2,0 0,0"},
        {'E', "4,0 0,0 0,6 4,6|0,3 3,3"},
        {'F', "4,0 0,0 0,6|0,3 3,3"},
        {'G', "4,1 3.2,0.2 2,0 0.9,0.3 0.2,1.3 0,3 0.2,4.7 0.9,5.7 2,6 3.2,5.8 4,5 4,3.4 2.4,3.4"},
        {'H', "0,0 0,6|4,0 4,6|0,3 4,3"},
        {'I', "1,0 3,0|2,0 2,6|1,6 3,6"},
        {'J', "4,0 4,4.5 3.6,5.6 2.5,6 1.4,6 0.4,5.5 0,4.5"},
        {'K', "0,0 0,6|4,0 0,3.6|1.3,2.8 4,6"},
        {'L', "0,0 0,6 4,6"},
        {'M', "0,6 0,0 2,3.5 4,0 4,6"},
        {'N', "0,6 0,0 4,6 4,0"},
        {'O', kO},
        {'P', kP},
        {'Q', kO + "|2.6,4.6 4.2,6.3"},
        {'R', kP + "|2.2,3.1 4,6"},
        {'S', "3.8,0.8 2.9,0.1 1.6,0 0.6,0.4 0.2,1.3 0.5,2.3 1.6,2.9 2.6,3.2 3.5,3.8 3.9,4.8 3.5,5.6 2.4,6 1.1,5.9 "
              "0.2,5.2"},
        {'T', "0,0 4,0|2,0 2,6"},
        {'U', "0,0 0,4.4 0.5,5.6 2,6 3.5,5.6 4,4.4 4,0"},
        {'V', "0,0 2,6 4,0"},
        {'W', "0,0 1,6 2,2.5 3,6 4,0"},
        {'X', "0,0 4,6|4,0 0,6"},
        {'Y', "0,0 2,3 4,0|2,3 2,6"},
        {'Z', "0,0 4,0 0,6 4,6"},
        {'0', "2,0 0.7,0.5 0.1,2 0.1,4 0.7,5.5 2,6 3.3,5.5 3.9,4 3.9,2 3.3,0.5 2,0"},
        {'1', "1,1.2 2.2,0 2.2,6|1,6 3.4,6"},
        {'2', "0.3,1.2 1,0.3 2,0 3,0.3 3.7,1.2 3.6,2.3 0,6 4,6"},
        {'3', "0.3,0.6 1.4,0 2.8,0.1 3.6,0.8 3.6,2 2.6,2.8 1.4,2.9|2.6,2.8 3.7,3.6 3.9,4.8 3.3,5.7 2,6 0.9,5.8 "
              "0.1,5.1"},
        {'4', "3,6 3,0 0,4.2 4.2,4.2"},
        {'5', "3.8,0 0.4,0 0.2,2.8 1.5,2.4 2.8,2.5 3.7,3.3 3.9,4.5 3.3,5.6 2,6 0.9,5.8 0.1,5.1"},
        {'6', "3.5,0.5 2.5,0 1.4,0.1 0.5,0.9 0.1,2.5 0,4 0.4,5.4 1.5,6 2.7,6 3.6,5.3 3.9,4.2 3.6,3.1 2.6,2.5 1.4,2.5 "
              "0.4,3.2 0.05,4"},
        {'7', "0,0 4,0 1.6,6"},
        {'8', "2,2.8 0.8,2.3 0.4,1.3 0.9,0.3 2,0 3.1,0.3 3.6,1.3 3.2,2.3 2,2.8 0.7,3.4 0.1,4.6 0.6,5.7 2,6 3.4,5.7 "
              "3.9,4.6 3.3,3.4 2,2.8"},
        {'9', "3.9,2 3.5,2.9 2.5,3.5 1.4,3.5 0.4,2.8 0.1,1.7 0.5,0.6 1.4,0 2.6,0 3.6,0.7 3.95,2 3.9,4 3.4,5.4 2.4,6 "
              "1.3,5.9 0.4,5.4"},
        {'.', "2,5.7 2,6"},
        {'_', "0,6.6 4,6.6"},
        {'/', "3.6,-0.2 0.4,6.2"},
        {'-', "0.8,3.2 3.2,3.2"},
        {':', "2,1.8 2,2.1|2,5.7 2,6"},
        {'(', "2.8,-0.3 1.6,1 1.1,3 1.6,5 2.8,6.3"},
        {')', "1.2,-0.3 2.4,1 2.9,3 2.4,5 1.2,6.3"},
        {',', "2.2,5.6 2.2,6.2 1.6,7"},
        {'%', "0,6 4,0|0.8,0.4 0.8,1.2|3.2,4.8 3.2,5.6"},
    };
    return glyphs;
}

// Most glyphs span 0 to 4 across, so an advance of 5.6 leaves a gap of about 1.6 units before the
// next letter.
constexpr double kAdvance = 5.6;   // grid units from one letter to the next

} // namespace

// The width counts the gap after the last letter and gives every byte a full advance, drawn or
// not. "AB" at size 12 is 2 * 5.6 * 12 / 6 = 22.4 pixels. It uses the same advance as DrawText, so
// text can be placed before it is drawn; change both together.
double TextWidth(const std::string& text, double size)
{
    return static_cast<double>(text.size()) * kAdvance * size / 6.0;
}

// Here (x, y) is the grid origin of the first letter, so y is the top of the capitals, and `size`
// is their height in pixels. `weight` is the radius of a stroke in pixels, so lines are twice that
// thick and do not grow with `size`.
double DrawText(Mask& mask, const std::string& text, double x, double y, double size, double weight)
{
    const double unit = size / 6.0;
    double pen = x;
    for (char raw : text) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a plain char may hold.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        const auto it = Glyphs().find(c);
        if (it != Glyphs().end()) {
            std::stringstream strokes(it->second);
            std::string stroke;
            while (std::getline(strokes, stroke, '|')) {
                std::stringstream points(stroke);
                std::string point;
                // Reset for each stroke, so the pen lifts between them: the crossbar of A is not
                // joined to its right leg.
                bool first = true;
                double lx = 0, ly = 0;
                while (points >> point) {
                    const auto comma = point.find(',');
                    const double gx = std::stod(point.substr(0, comma));
                    const double gy = std::stod(point.substr(comma + 1));
                    // At size 12 a unit is 2 pixels, so the grid point 4,6 lands 8 pixels right of
                    // the pen and 12 below y.
                    const double px = pen + gx * unit, py = y + gy * unit;
                    // The first point only sets the start. A stroke of a single point would draw
                    // nothing, which is why the full stop is given as two points.
                    if (!first) {
                        mask.Capsule(lx, ly, px, py, weight, weight);
                    }
                    first = false;
                    lx = px;
                    ly = py;
                }
            }
        }
        // This stands outside the lookup, so a space or a character without a glyph still takes up
        // its place.
        pen += kAdvance * unit;
    }
    return pen - x;
}

} // namespace assetgen
