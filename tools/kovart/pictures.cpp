// kovart: the large pictures of KOVICON, drawn with GDI calls: the error
// dialog's background, the main program's picture and the phone panel (in
// 256 and 16 colours).
#include "kovart.h"

#include <cstring>

namespace kovart {
namespace {

// Paints each picture in fixed pixel coordinates from a few small GDI helpers. The draw functions
// lay down a colour ramp first and then stack panels, shapes and text over it, so the order of
// calls decides what stays visible. The helpers put back the pens, brushes and fonts they replace,
// leaving the DC ready for the next call. The table at the end pairs each painter with the size
// its coordinates were laid out for.
void fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  HBRUSH br = CreateSolidBrush(c);
  FillRect(dc, &rc, br);
  DeleteObject(br);
}

// Vertical colour ramp from top colour a to bottom colour b.
void ramp(HDC dc, int w, int h, COLORREF a, COLORREF b) {
  for (int y = 0; y < h; ++y) {
    auto mix = [&](int shift) {
      int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
      // Each channel is interpolated in place: from 224 to 160 over 200 rows, row 100 gives 224 -
      // 6400 / 199 = 192. Dividing by h - 1 makes the last row exactly b; the inner test avoids a
      // division by zero for a single row.
      return static_cast<COLORREF>((ca + (cb - ca) * y / (h > 1 ? h - 1 : 1)) & 0xFF) << shift;
    };
    fill(dc, 0, y, w, y + 1, mix(0) | mix(8) | mix(16));
  }
}

void shape(HDC dc, COLORREF pen_c, COLORREF brush_c, int pen_w, BOOL (*draw)(HDC, int, int, int, int), int l, int t,
           int r, int b) {
  HPEN pen = CreatePen(PS_SOLID, pen_w, pen_c);
  HBRUSH br = CreateSolidBrush(brush_c);
  HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, br);
  draw(dc, l, t, r, b);
  // GDI objects must be deselected before they are deleted, hence the old pen and brush go back
  // first.
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(br);
}

// Draws width nested one-pixel frames inside the rectangle, with r and b exclusive. The dark edges
// come after the light ones and so own the top right and bottom left corners. Swapping light and
// dark makes the area look sunken instead of raised.
void bevel(HDC dc, int l, int t, int r, int b, COLORREF light, COLORREF dark, int width) {
  for (int i = 0; i < width; ++i) {
    fill(dc, l + i, t + i, r - i, t + i + 1, light);
    fill(dc, l + i, t + i, l + i + 1, b - i, light);
    fill(dc, l + i, b - i - 1, r - i, b - i, dark);
    fill(dc, r - i - 1, t + i, r - i, b - i, dark);
  }
}

void label(HDC dc, int x, int y, int height, int weight, COLORREF c, const char* text) {
  HFONT f = CreateFont(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, VARIABLE_PITCH, "Arial");
  HGDIOBJ of = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, c);
  TextOut(dc, x, y, text, static_cast<int>(std::strlen(text)));
  SelectObject(dc, of);
  DeleteObject(f);
}

void warning_sign(HDC dc, int x, int y, int size) {
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
  HBRUSH br = CreateSolidBrush(RGB(255, 255, 0));
  HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, br);
  POINT tri[3] = {{x + size / 2, y}, {x + size, y + size}, {x, y + size}};
  Polygon(dc, tri, 3);
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(br);
  // The bar and the dot of the exclamation mark, both scaled from size: at y = 40 and size 90 the
  // bar spans 70 to 107 and the dot 112 to 120.
  fill(dc, x + size / 2 - 4, y + size / 3, x + size / 2 + 4, y + size * 3 / 4, RGB(0, 0, 0));
  fill(dc, x + size / 2 - 4, y + size * 4 / 5, x + size / 2 + 4, y + size * 4 / 5 + 8, RGB(0, 0, 0));
}

void draw_error(HDC dc, int w, int h) {
  ramp(dc, w, h, RGB(224, 232, 248), RGB(160, 176, 216));
  bevel(dc, 0, 0, w, h, RGB(255, 255, 255), RGB(64, 64, 96), 3);
  warning_sign(dc, 24, 40, 90);
  fill(dc, 140, 20, w - 20, h - 20, RGB(240, 240, 240));
  // Dark above and light below, the reverse of the outer frame, sets this panel into the
  // background.
  bevel(dc, 140, 20, w - 20, h - 20, RGB(128, 128, 128), RGB(255, 255, 255), 2);
}

void envelope(HDC dc, int l, int t, int r, int b) {
  shape(dc, RGB(0, 0, 0), RGB(255, 255, 255), 2, Rectangle, l, t, r, b);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
  HGDIOBJ op = SelectObject(dc, pen);
  MoveToEx(dc, l, t, nullptr);
  LineTo(dc, (l + r) / 2, (t + b) / 2);
  LineTo(dc, r, t);
  SelectObject(dc, op);
  DeleteObject(pen);
}

// Two ellipses, each a quarter of the width, joined by a bar over the top third. The bar runs
// between the ellipses' centre lines and must come last to cover their inner halves.
void handset(HDC dc, int l, int t, int r, int b, COLORREF c) {
  shape(dc, RGB(0, 0, 0), c, 2, Ellipse, l, t, l + (r - l) / 4, b);
  shape(dc, RGB(0, 0, 0), c, 2, Ellipse, r - (r - l) / 4, t, r, b);
  shape(dc, RGB(0, 0, 0), c, 2, Rectangle, l + (r - l) / 8, t, r - (r - l) / 8, t + (b - t) / 3);
}

void draw_omdesk(HDC dc, int w, int h) {
  ramp(dc, w, h, RGB(0, 64, 128), RGB(0, 160, 200));
  shape(dc, RGB(0, 0, 0), RGB(64, 64, 64), 2, Rectangle, 40, 90, 190, 170);
  handset(dc, 30, 60, 200, 100, RGB(96, 96, 96));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      shape(dc, RGB(0, 0, 0), RGB(220, 220, 220), 1, Rectangle, 80 + c * 24, 110 + r * 18, 100 + c * 24, 124 + r * 18);
  envelope(dc, 205, 40, 285, 95);
  envelope(dc, 215, 110, 285, 160);
  label(dc, 20, 172, 22, 700, RGB(255, 255, 255), "OMDESK");
}

void keypad(HDC dc, int x, int y) {
  static const char* keys = "123456789*0#";
  for (int i = 0; i < 12; ++i) {
    // Row-major, three to a row: i = 10, the 0 key, falls in column 1 of row 3, at x + 70 and y +
    // 168.
    int kx = x + (i % 3) * 70, ky = y + (i / 3) * 56;
    shape(dc, RGB(0, 0, 0), RGB(208, 208, 208), 1, Rectangle, kx, ky, kx + 58, ky + 44);
    // Inset by one pixel so that the black outline of the key survives.
    bevel(dc, kx + 1, ky + 1, kx + 57, ky + 43, RGB(255, 255, 255), RGB(128, 128, 128), 2);
    char t[2] = {keys[i], 0};
    label(dc, kx + 22, ky + 10, 24, 700, RGB(0, 0, 0), t);
  }
}

void draw_phone(HDC dc, int w, int h) {
  ramp(dc, w, h, RGB(96, 104, 120), RGB(40, 44, 56));
  shape(dc, RGB(0, 0, 0), RGB(176, 180, 188), 3, Rectangle, 30, 30, w - 30, h - 30);
  bevel(dc, 32, 32, w - 32, h - 32, RGB(232, 232, 240), RGB(96, 96, 104), 4);
  handset(dc, 60, 50, w - 60, 150, RGB(48, 48, 56));
  fill(dc, 60, 170, w - 60, 230, RGB(0, 96, 96));
  bevel(dc, 60, 170, w - 60, 230, RGB(64, 64, 64), RGB(224, 224, 224), 3);
  keypad(dc, 80, 250);
  for (int i = 0; i < 4; ++i) {
    // The added term raises only the blue byte, by 48 a row up to 144, so it never carries out of
    // its byte. The 56-pixel step matches the keypad's rows.
    shape(dc, RGB(0, 0, 0), RGB(0, 128, 0) + static_cast<COLORREF>(i) * 0x300000, 1, Ellipse, 400, 255 + i * 56,
          440, 295 + i * 56);
    fill(dc, 460, 265 + i * 56, 560, 285 + i * 56, RGB(240, 240, 224));
  }
}

}  // namespace

// The name becomes both the BMP's file name and its resource name, so it must be unique. Depths
// must be 4 or 8, the ones write_bmp can pack. Both phone entries share one painter and differ
// only in the palette applied afterwards.
const std::vector<Picture>& pictures() {
  static const std::vector<Picture> all = {{"KOVERROR", 500, 200, 8, draw_error},
                                           {"OMDESK", 300, 200, 8, draw_omdesk},
                                           {"SPHONE", 625, 509, 8, draw_phone},
                                           {"SPHONE16", 625, 509, 4, draw_phone}};
  return all;
}

}  // namespace kovart
