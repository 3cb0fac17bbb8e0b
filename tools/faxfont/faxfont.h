// Paperlark's two built-in fax fonts, drawn from the platform's "Courier New"
// stand-in at the fax aspect: fax pixels at normal resolution are about
// twice as high as wide, so each glyph is drawn twice as wide as usual
// straight into its cell, one row per scan line; no drawn row is
// dropped, so thin strokes stay whole.
#pragma once

#include <string>

namespace faxfont {

constexpr int kSmallWidth = 12, kSmallRows = 8, kSmallRowBytes = 2;
constexpr int kStandardWidth = 20, kStandardRows = 16, kStandardRowBytes = 3;
constexpr int kResourceSize = 16384;  // small font at 0, standard font at 4096

// One glyph (character code c) of a font as rows of bytes, the leftmost
// pixel in bit 7, a set bit black; width 12 or 20.
std::string RenderGlyph(int width, int rows, int rowBytes, int c);
// The whole 16384-byte font resource.
std::string RenderFontResource();

}  // namespace faxfont
