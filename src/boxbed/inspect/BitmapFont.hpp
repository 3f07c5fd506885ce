// BitmapFont: a built-in 5x7 pixel font, drawn through the open Device as
// horizontal runs of pixels in one line list per string. No font files and
// no extra packages.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace boxbed {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;  // one blank column between characters
constexpr int kTextLineHeight = 10;

// The rows of a character, top first; bit 4 is the leftmost column. Printable
// ASCII has its own glyph, anything else shows as '?'.
const std::array<std::uint8_t, kGlyphHeight>& GlyphRows(char c);

// Width in pixels of `text` drawn at `scale` (no trailing blank column).
int BitmapTextWidth(const std::string& text, int scale);

// Draws `text` with its top-left corner at (x, y) (screen pixels, rounded
// down to whole pixels), each font pixel `scale` pixels square.
void DrawBitmapText(float x, float y, const std::string& text, std::uint32_t color, int scale);

}  // namespace boxbed
