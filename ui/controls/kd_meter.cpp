// KOVMETER: a value within a range as a percentage bar or a bar of segments.
// Segmented styles repaint only the segments between the count painted last
// and the new one; an erase resets that count so the next paint draws all.
#include "kd_internal.h"

#include <cstdio>
#include <cstring>

namespace {

// Each enumerator is the index of a 32-bit field in the control's property block. kMeterFields
// must stay last, because meter_create passes it to KD_propcreate as the number of fields to
// allocate. The segment fields are derived from the window size by meter_layout, and LastLit
// records what is on the screen.
enum MeterField { Range, Pos, MeterFont, Colour1, MeterColour2, MeterColour3, SegSize, SegGap, SegCount, LastLit, kMeterFields };
constexpr int S = KD_OWNSLOT;
constexpr DWORD kVertical = 0x0001, kSegmented = 0x0010, kLowWarn = 0x0020, kLevel = 0x0040, kNoText = 0x0100;
constexpr COLORREF kRed = 0x0000FF, kLevelGreen = 0x208000, kYellow = 0x00FFFF;

// The device is queried once and the answer kept in a static, so later paints pay nothing. One
// plane times one bit per pixel means a two-colour display.
bool monochrome() {
  static const bool mono = [] {
    HDC dc = GetDC(0);
    bool m = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) == 1;
    ReleaseDC(0, dc);
    return m;
  }();
  return mono;
}

DWORD meter_style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

// A window taller than it is wide counts as vertical even without the style bit: 20 by 100 is
// vertical, while a square one stays horizontal.
bool vertical(HWND hwnd, const RECT& rc) { return (meter_style_of(hwnd) & kVertical) || rc.bottom > rc.right; }

void meter_layout(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  KdSegments s = KD_segmentlayout(vertical(hwnd, rc) ? rc.bottom : rc.right);
  KD_set(hwnd, S, SegSize, static_cast<DWORD>(s.size));
  KD_set(hwnd, S, SegGap, static_cast<DWORD>(s.gap));
  KD_set(hwnd, S, SegCount, static_cast<DWORD>(s.count));
}

// Range 0 reads as range 1 with position 0.
void range_pos(HWND hwnd, long* range, long* pos) {
  *range = static_cast<LONG>(KD_get(hwnd, S, Range));
  *pos = static_cast<LONG>(KD_get(hwnd, S, Pos));
  // Both painters divide by the range, so a zero must never leave this function.
  if (*range == 0) {
    *range = 1;
    *pos = 0;
  }
}

// An opaque ExtTextOut with no characters fills the rectangle with the background colour, which
// saves creating a brush. The DC keeps the changed background colour.
void meter_fill(HDC dc, const RECT& r, COLORREF c) {
  SetBkColor(dc, c);
  ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
}

// Segments are numbered from the left, or from the bottom when vertical, with one gap before the
// first. With size 6 and gap 2, segment 3 starts at 2 + 3 * 8 = 26 and covers 26 up to but not
// including 32.
RECT segment_rect(const RECT& rc, bool vert, int i, const KdSegments& s) {
  int start = s.gap + i * (s.size + s.gap);
  if (vert) return RECT{s.gap, rc.bottom - start - s.size, rc.right - s.gap, rc.bottom - start};
  return RECT{start, s.gap, start + s.size, rc.bottom - s.gap};
}

// With kLevel the colour depends on where the segment sits: of 20 segments, 0 to 13 are green, 14
// to 16 yellow and 17 to 19 red. With kLowWarn it depends on how many are lit: 4 of 20 turns them
// all red, 5 gives Colour1. kLevel wins when both are set.
COLORREF lit_colour(HWND hwnd, int i, int lit, int count) {
  DWORD st = meter_style_of(hwnd);
  COLORREF c1 = KD_get(hwnd, S, Colour1);
  if (st & kLevel) {
    if (i * 100 < count * 70) return kLevelGreen;
    if (i * 100 < count * 85) return kYellow;
    return kRed;
  }
  if ((st & kLowWarn) && lit * 5 <= count) return kRed;
  return c1;
}

void paint_segments(HWND hwnd, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  KdSegments s{static_cast<int>(KD_get(hwnd, S, SegSize)), static_cast<int>(KD_get(hwnd, S, SegGap)),
               static_cast<int>(KD_get(hwnd, S, SegCount))};
  long range, pos;
  range_pos(hwnd, &range, &pos);
  // Integer division rounds down: position 37 of 100 with 20 segments lights 7. Setting a position
  // does not limit it to the range, so the count is clamped here.
  int lit = static_cast<int>(pos * s.count / range);
  if (lit > s.count) lit = s.count;
  if (lit < 0) lit = 0;
  int last = static_cast<int>(KD_get(hwnd, S, LastLit));
  bool vert = vertical(hwnd, rc);
  int from = last;
  // The warning colour changes every lit segment when the count crosses a fifth.
  if ((meter_style_of(hwnd) & kLowWarn) && ((lit * 5 <= s.count) != (last * 5 <= s.count))) from = 0;
  // Going from 5 lit to 8 paints 5 to 7 here and leaves the second loop empty; going from 8 to 5
  // does the reverse and paints 5 to 7 in the unlit colour.
  for (int i = from < lit ? from : lit; i < lit; ++i) meter_fill(dc, segment_rect(rc, vert, i, s), lit_colour(hwnd, i, lit, s.count));
  for (int i = lit; i < last; ++i) meter_fill(dc, segment_rect(rc, vert, i, s), KD_get(hwnd, S, MeterColour3));
  // This must match what is now on the screen, since the next paint draws only the difference.
  KD_set(hwnd, S, LastLit, static_cast<DWORD>(lit));
}

// The bar with its percentage: the text is drawn twice, clipped to the filled
// and to the empty part, so it changes colour where the bar ends.
void paint_percent(HWND hwnd, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  long range, pos;
  range_pos(hwnd, &range, &pos);
  COLORREF c1 = KD_get(hwnd, S, Colour1), c2 = KD_get(hwnd, S, MeterColour2), c3 = KD_get(hwnd, S, MeterColour3);
  HBRUSH frame = CreateSolidBrush(c2);
  FrameRect(dc, &rc, frame);
  DeleteObject(frame);
  // The one-pixel frame is left out. The filled and empty parts share an edge, so between them
  // they cover the inside of the bar.
  RECT in{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
  RECT filled = in, empty = in;
  // A vertical bar grows upwards: position 25 of 100 in an inner height of 80 puts the top of the
  // filled part 20 pixels above the bottom.
  if (vertical(hwnd, rc)) {
    filled.top = in.bottom - static_cast<int>(pos * (in.bottom - in.top) / range);
    empty.bottom = filled.top;
  } else {
    filled.right = in.left + static_cast<int>(pos * (in.right - in.left) / range);
    empty.left = filled.right;
  }
  char text[16] = "";
  // With kNoText the string stays empty, but the two opaque ExtTextOut calls below still fill both
  // parts of the bar.
  if (!(meter_style_of(hwnd) & kNoText)) std::snprintf(text, sizeof text, "%ld%%", pos * 100 / range);
  HFONT font = static_cast<HFONT>(KD_get(hwnd, S, MeterFont));
  HGDIOBJ old = SelectObject(dc, font ? font : KD_font(KdFont::Text));
  SIZE ext{};
  GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &ext);
  int x = (rc.right - ext.cx) / 2, y = (rc.bottom - ext.cy) / 2;
  // On a two-colour display the colours are fixed to white on black and black on white, so the
  // text stays readable on both sides of the edge.
  bool mono = monochrome();
  SetTextColor(dc, mono ? 0xFFFFFF : c2);
  SetBkColor(dc, mono ? 0 : c1);
  ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &filled, text, static_cast<UINT>(std::strlen(text)), nullptr);
  SetTextColor(dc, mono ? 0 : c2);
  SetBkColor(dc, mono ? 0xFFFFFF : c3);
  ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &empty, text, static_cast<UINT>(std::strlen(text)), nullptr);
  SelectObject(dc, old);
}

void meter_paint(HWND hwnd) {
  PAINTSTRUCT ps;
  // If an erase is pending, BeginPaint sends WM_ERASEBKGND first, so LastLit is already zero when
  // paint_segments reads it.
  HDC dc = BeginPaint(hwnd, &ps);
  if (GetWindowLong(hwnd, S)) {
    if (meter_style_of(hwnd) & (kSegmented | kLowWarn | kLevel)) paint_segments(hwnd, dc);
    else paint_percent(hwnd, dc);
  }
  EndPaint(hwnd, &ps);
}

LRESULT meter_create(HWND hwnd) {
  // KD_set does nothing without a block, so this must come first. Returning -1 makes the window
  // creation fail.
  if (!KD_propcreate(hwnd, S, kMeterFields)) return -1;
  monochrome();
  meter_layout(hwnd);
  KD_set(hwnd, S, Colour1, 0x00FF00);
  KD_set(hwnd, S, MeterColour2, 0);
  KD_set(hwnd, S, MeterColour3, 0xC0C0C0);
  KD_set(hwnd, S, Range, 100);
  return 0;
}

LRESULT store_and_paint(HWND hwnd, int field, WPARAM wp) {
  KD_set(hwnd, S, field, static_cast<DWORD>(wp));
  // No erase is requested: erasing would reset LastLit and force every lit segment to be drawn
  // again.
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
  return 0;
}

}  // namespace

KdSegments KD_segmentlayout(int length) {
  // The order of both lists is the order of preference. The first pair that leaves fewer than 2
  // pixels over wins: for length 100, gap 2 with size 6 leaves 2 and with size 7 leaves 8, but
  // size 5 gives 14 segments and leaves 0.
  static const int gaps[] = {2, 1, 3}, sizes[] = {6, 7, 5, 4, 8, 9, 3};
  for (int gap : gaps)
    for (int size : sizes) {
      int pitch = size + gap, count = (length - gap) / pitch;
      if (count > 0 && length - pitch * count - gap < 2) return KdSegments{size, gap, count};
    }
  // When no pair fits, segments of 7 with gaps of 3 are used and the rest stays empty. A length
  // too short for one segment gives a count of zero.
  return KdSegments{7, 3, length > 3 ? (length - 3) / 10 : 0};
}

KOV_EXPORT LRESULT METERWndFn(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  if (KD_propmessage(hwnd, S, msg, wp, &r)) return r;
  switch (msg) {
    case WM_CREATE: return meter_create(hwnd);
    case WM_DESTROY:
      KD_propdestroy(hwnd, S);
      break;
    case KOVMETER_SETRANGE: return store_and_paint(hwnd, Range, wp);
    case KOVMETER_SETPOS: return store_and_paint(hwnd, Pos, wp);
    case KOVMETER_GETRANGE: return KD_get(hwnd, S, Range);
    case KOVMETER_GETPOS: return KD_get(hwnd, S, Pos);
    // The colour setters only store the value; unlike a new range or position, they ask for no
    // repaint.
    case KOVMETER_SETCOLOR1: KD_set(hwnd, S, Colour1, static_cast<DWORD>(lp)); return 0;
    case KOVMETER_GETCOLOR1: return KD_get(hwnd, S, Colour1);
    case KOVMETER_SETCOLOR2: KD_set(hwnd, S, MeterColour2, static_cast<DWORD>(lp)); return 0;
    case KOVMETER_GETCOLOR2: return KD_get(hwnd, S, MeterColour2);
    case KOVMETER_SETCOLOR3: KD_set(hwnd, S, MeterColour3, static_cast<DWORD>(lp)); return 0;
    case KOVMETER_GETCOLOR3: return KD_get(hwnd, S, MeterColour3);
    case WM_SETFONT:
      KD_set(hwnd, S, MeterFont, static_cast<DWORD>(wp));
      if (lp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return KD_get(hwnd, S, MeterFont);
    case WM_SIZE:
      meter_layout(hwnd);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      // The segment painter never draws the gaps, so they get their colour here. The percentage
      // bar covers its whole area itself and needs no fill.
      if (meter_style_of(hwnd) & (kSegmented | kLowWarn | kLevel)) meter_fill(static_cast<HDC>(wp), rc, KD_get(hwnd, S, MeterColour3));
      KD_set(hwnd, S, LastLit, 0);
      return 1;
    }
    case WM_PAINT:
      meter_paint(hwnd);
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}
KOV_ORDINAL(5, METERWndFn);
