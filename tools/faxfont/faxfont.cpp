// Draws the fax font glyphs through platform/gdi (see faxfont.h).
#include "faxfont.h"

#include "win32.h"

namespace faxfont {

std::string RenderGlyph(int width, int rows, int rowBytes, int c) {
  std::string out(static_cast<size_t>(rows * rowBytes), '\0');
  if (c < 32) return out;  // control characters stay blank
  // The face is drawn straight into the fax cell, one bitmap row per scan
  // line: as wide as the cell allows and as high as its rows, so that a font
  // for normal resolution (pixels twice as high as wide) is stretched to
  // twice its usual width and one for fine resolution keeps the face's shape;
  // the hinting gives every stroke a row of its own (a bold face closes the
  // counters of 6, 9 and e at eight rows). The font is an eighth taller than
  // the cell and drawn that much higher: the internal leading above the
  // capitals falls outside, and the capitals and descenders fill the cell.
  const int spare = rows / 8;
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bmp = CreateBitmap(width, rows, 1, 1, nullptr);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HFONT font = CreateFont(rows + spare, width * 4 / 5, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
  HGDIOBJ oldFont = SelectObject(dc, font);
  PatBlt(dc, 0, 0, width, rows, WHITENESS);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  SIZE sz{};
  char ch = static_cast<char>(c);
  GetTextExtentPoint32(dc, &ch, 1, &sz);
  TextOut(dc, (width - sz.cx) / 2, -spare, &ch, 1);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  std::vector<std::string> px = kovplat::bitmap_rows(bmp);
  for (int r = 0; r < rows && r < static_cast<int>(px.size()); ++r)
    for (int x = 0; x < width && x < static_cast<int>(px[r].size()); ++x)
      if (px[r][x] == '#') out[r * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  DeleteObject(font);
  DeleteObject(bmp);
  DeleteDC(dc);
  return out;
}

std::string RenderFontResource() {
  std::string res;
  for (int fine : {1, 2}) {
    for (int c = 0; c < 256; ++c) res += RenderGlyph(kSmallWidth, kSmallRows * fine, kSmallRowBytes, c);
    for (int c = 0; c < 256; ++c) res += RenderGlyph(kStandardWidth, kStandardRows * fine, kStandardRowBytes, c);
  }
  return res;
}

}  // namespace faxfont
