// Draws the fax font glyphs through platform/gdi (see faxfont.h).
#include "faxfont.h"

#include "win32.h"

namespace faxfont {

std::string RenderGlyph(int width, int rows, int rowBytes, int c) {
  std::string out(static_cast<size_t>(rows * rowBytes), '\0');
  if (c < 32) return out;  // control characters stay blank
  const int cellH = rows * 2;
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bmp = CreateBitmap(width, cellH, 1, 1, nullptr);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HFONT font = CreateFont(cellH, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
  HGDIOBJ oldFont = SelectObject(dc, font);
  PatBlt(dc, 0, 0, width, cellH, WHITENESS);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  SIZE sz{};
  char ch = static_cast<char>(c);
  GetTextExtentPoint32(dc, &ch, 1, &sz);
  TextOut(dc, (width - sz.cx) / 2, 0, &ch, 1);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  std::vector<std::string> px = kovplat::bitmap_rows(bmp);
  for (int r = 0; r < rows && 2 * r < static_cast<int>(px.size()); ++r)
    for (int x = 0; x < width && x < static_cast<int>(px[2 * r].size()); ++x)
      if (px[2 * r][x] == '#') out[r * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  DeleteObject(font);
  DeleteObject(bmp);
  DeleteDC(dc);
  return out;
}

std::string RenderFontResource() {
  std::string res;
  for (int c = 0; c < 256; ++c) res += RenderGlyph(kSmallWidth, kSmallRows, kSmallRowBytes, c);
  for (int c = 0; c < 256; ++c) res += RenderGlyph(kStandardWidth, kStandardRows, kStandardRowBytes, c);
  return res;
}

}  // namespace faxfont
