// Paperlark's two built-in fax fonts, each drawn for normal and for fine
// resolution from the platform's "Courier New" stand-in, straight into the
// glyph cell, one row per scan line: fax pixels at normal resolution are
// about twice as high as wide, so those glyphs are drawn twice as wide as
// usual; at fine resolution the rows double and the face keeps its shape. No
// drawn row is dropped, so thin strokes stay whole.
#pragma once

#include <string>

namespace faxfont {

constexpr int kSmallWidth = 12, kSmallRows = 8, kSmallRowBytes = 2;
constexpr int kStandardWidth = 20, kStandardRows = 16, kStandardRowBytes = 3;
// The small font at 0 and the standard font at 4096, drawn for normal
// resolution; the same two drawn for fine resolution (twice the rows, the
// same size on paper) at 16384 and 24576.
constexpr int kResourceSize = 49152;

// One glyph (character code c) of a font as rows of bytes, the leftmost
// pixel in bit 7, a set bit black; width 12 or 20, rows 8 or 16 (normal
// resolution) or twice that (fine).
std::string RenderGlyph(int width, int rows, int rowBytes, int c);
// The whole 49152-byte font resource.
std::string RenderFontResource();

}  // namespace faxfont
