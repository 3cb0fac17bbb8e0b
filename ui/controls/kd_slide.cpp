// KOVSLIDE: a slider with a draggable thumb. The background, the track with
// its ticks and labels (and its mask), the thumb and the pressed thumb are
// kept as images and rebuilt only when the range, font, colours, size or
// enabled state change; a frame is composed from them off-screen.
#include "kd_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// SlideRange packs the minimum into the low word and the maximum into the high word. The Track and
// Thumb sizes are in along/across coordinates, independent of direction. The Img fields hold GDI
// bitmaps that the control owns and free_images deletes. kSlideFields must stay last, as it sizes
// the block.
enum SlideField {
  SlideRange, ThumbColour, SlideBkColour, SlidePos, TrackStart, TrackEnd, TrackMid, ThumbAlong, ThumbAcross, Unit, Steps,
  KeyStep, SlideFont, Dragging, Focus, KeyDown, ImgBack, ImgTrack, ImgTrackMask, ImgThumb, ImgPressed, TickSide, ImgStatic, ImgFrame,
  kSlideFields
};
constexpr int SlideS = KD_OWNSLOT;
constexpr DWORD kHorizontal = 0x0001, kMinBottom = 0x0002, kMinRight = 0x0004, kRaised = 0x0010, kSunken = 0x0020,
                kNoTicks = 0x0040, kSlideTransparent = 0x0080, kWide1 = 0x0100, kWide2 = 0x0200, kNumbers = 0x0800,
                kCaption = 0x1000, kTicksAfter = 0x2000;
constexpr COLORREF kDefThumb = 0x8000, kDefBack = 0xC0C0C0;

DWORD slide_style_of(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
// kMinRight implies a horizontal slider even when kHorizontal is not set.
bool horizontal(HWND h) { return (slide_style_of(h) & (kHorizontal | kMinRight)) != 0; }
// Reversed means the minimum lies at the right or bottom end of the track.
bool reversed(HWND h) { return (slide_style_of(h) & (kMinBottom | kMinRight)) != 0; }
// The cast to short keeps the sign: a low word of 0xFFF6 reads as -10. The minimum may be greater
// than the maximum, so code that clamps has to sort the two.
short rmin(HWND h) { return static_cast<short>(KD_get(h, SlideS, SlideRange) & 0xFFFF); }
short rmax(HWND h) { return static_cast<short>(KD_get(h, SlideS, SlideRange) >> 16); }
int geti(HWND h, int f) { return static_cast<int>(KD_get(h, SlideS, f)); }
void seti(HWND h, int f, int v) { KD_set(h, SlideS, f, static_cast<DWORD>(v)); }

// Without a raised or sunken style there is no border, whatever the width bits say. One width bit
// gives 5, both give 6 and neither gives 3.
int border_width(DWORD st) {
  if (!(st & (kRaised | kSunken))) return 0;
  if ((st & kWide1) && (st & kWide2)) return 6;
  return (st & (kWide1 | kWide2)) ? 5 : 3;
}

HFONT font_of(HWND h) {
  HFONT f = static_cast<HFONT>(KD_get(h, SlideS, SlideFont));
  return f ? f : KD_font(KdFont::Small);
}

SIZE text_size(HWND h, const char* s) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, font_of(h));
  SIZE sz{};
  GetTextExtentPoint32(dc, s, static_cast<int>(std::strlen(s)), &sz);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return sz;
}

// A point in along/across coordinates as client coordinates.
POINT to_client(HWND h, int along, int across) { return horizontal(h) ? POINT{along, across} : POINT{across, along}; }

// Lays the control out: track ends, its centre line across, the thumb's size,
// the unit g, the steps and the key step.
void slide_layout(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  DWORD st = slide_style_of(h);
  int b = border_width(st);
  bool hz = horizontal(h);
  // The border is taken off on all sides. For a vertical slider, height and width swap roles, and
  // the rest of the layout need not know the direction.
  int along0 = b, along1 = (hz ? rc.right : rc.bottom) - b, across0 = b, across1 = (hz ? rc.bottom : rc.right) - b;
  char lo[8], hi[8];
  std::snprintf(lo, sizeof lo, "%d", rmin(h));
  std::snprintf(hi, sizeof hi, "%d", rmax(h));
  SIZE slo = text_size(h, lo), shi = text_size(h, hi);
  // Room for the wider number, or the taller one when vertical, plus 4 pixels is kept free at both
  // ends, so the track stays centred.
  int numbers = (st & kNumbers) ? (hz ? std::max(slo.cx, shi.cx) : std::max(slo.cy, shi.cy)) + 4 : 0;
  if (st & kCaption) {
    char cap[20] = "";
    GetWindowText(h, cap, sizeof cap);
    SIZE sc = text_size(h, cap);
    // The caption takes its room from the across side only, pushing the track and thumb away from
    // it.
    across0 += (hz ? sc.cy : sc.cx) + 2;
  }
  int across = std::max(1, across1 - across0);
  // A plain horizontal slider of 200 by 40 gives g = 39 / 16 = 2, a thumb 24 across and 12 along,
  // and 188 usable pixels. That makes 10 steps of 18, so the track runs from 10 to 190 with its
  // centre line at 20.
  int g = std::max(1, (across - 1) / 16);
  // Clearing the lowest bit makes the size even, so half the thumb is a whole number of pixels.
  int thumb_across = std::min(8 * g + 9, across) & ~1;
  int thumb_along = std::max(4, (thumb_across / 2) & ~1);
  int usable = std::max(0, along1 - along0 - 2 * numbers - thumb_along);
  // Ten steps are used only if each gets at least 5 pixels; 49 usable pixels fall back to 4 steps.
  int steps = usable / 10 < 5 ? 4 : 10;
  // The length is a multiple of the steps, so ticks land on whole pixels. The pixels left over are
  // split between the two ends.
  int steplen = usable / steps, len = steplen * steps;
  int start = along0 + numbers + thumb_along / 2 + (usable - len) / 2;
  seti(h, TrackStart, start);
  seti(h, TrackEnd, start + len);
  seti(h, TrackMid, across0 + across / 2);
  seti(h, ThumbAlong, thumb_along);
  seti(h, ThumbAcross, thumb_across);
  seti(h, Unit, g);
  seti(h, Steps, steps);
  seti(h, KeyStep, std::max(1, std::min(2, steplen)));
  seti(h, TickSide, (st & kTicksAfter) ? 1 : -1);
}

// The ends of the track for the minimum and the maximum.
void ends(HWND h, int* at_min, int* at_max) {
  int a = geti(h, TrackStart), b = geti(h, TrackEnd);
  *at_min = reversed(h) ? b : a;
  *at_max = reversed(h) ? a : b;
}

int centre_of(HWND h, int pos) {
  int e0, e1;
  ends(h, &e0, &e1);
  int span = rmax(h) - rmin(h);
  // For a reversed slider e1 - e0 is negative and the same formula works: position 25 of 0 to 100
  // on a track from 10 to 190 is at 55, or at 145 when reversed. An empty range puts the thumb at
  // the minimum end.
  return span ? e0 + (e1 - e0) * (pos - rmin(h)) / span : e0;
}

RECT thumb_rect(HWND h) {
  int c = centre_of(h, static_cast<short>(KD_get(h, SlideS, SlidePos)));
  int ta = geti(h, ThumbAlong), tc = geti(h, ThumbAcross), mid = geti(h, TrackMid);
  // Both corners go through to_client, which swaps the coordinates of a vertical slider and still
  // leaves the first corner at the top left.
  POINT p0 = to_client(h, c - ta / 2, mid - tc / 2), p1 = to_client(h, c - ta / 2 + ta, mid - tc / 2 + tc);
  return RECT{p0.x, p0.y, p1.x, p1.y};
}

// ---- images -------------------------------------------------------------------
HBITMAP new_image(HDC ref, int w, int h, COLORREF fill, HDC* dc) {
  // A window without any area still gets a bitmap of one pixel, so the size passed is never zero.
  HBITMAP bmp = CreateCompatibleBitmap(ref, std::max(1, w), std::max(1, h));
  *dc = CreateCompatibleDC(ref);
  // The bitmap stays selected in the returned DC for drawing. The caller must delete that DC
  // before selecting the bitmap elsewhere, since a bitmap can be in only one DC at a time, and
  // owns both objects.
  SelectObject(*dc, bmp);
  RECT r{0, 0, w, h};
  HBRUSH br = CreateSolidBrush(fill);
  FillRect(*dc, &r, br);
  DeleteObject(br);
  return bmp;
}

// LineTo leaves out the end point, so callers pass a point one pixel further where the last pixel
// matters.
void line(HDC dc, POINT a, POINT b, COLORREF c) {
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, a.x, a.y, nullptr);
  LineTo(dc, b.x, b.y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The track layer: groove, ticks, end numbers and caption. On the mask every
// drawn pixel is black on white; on the image the layer is drawn on black.
void draw_track(HWND h, HDC dc, bool mask) {
  DWORD st = slide_style_of(h);
  bool enabled = IsWindowEnabled(h) != FALSE;
  // The layer is drawn twice with the same geometry; only the colours differ, so the mask covers
  // exactly the pixels of the image.
  auto col = [&](COLORREF c) { return mask ? COLORREF{0} : c; };
  int s = geti(h, TrackStart), e = geti(h, TrackEnd), mid = geti(h, TrackMid), g = geti(h, Unit);
  int half = std::max(1, g);
  for (int i = -half; i <= half; ++i) {
    // A grey top line, a darker one below it and a white bottom line make the groove look sunken.
    // With g = 2 it is five lines high.
    COLORREF c = i == -half ? 0x808080 : (i == half ? 0xFFFFFF : (i == -half + 1 ? 0x404040 : 0xA0A0A0));
    line(dc, to_client(h, s - half, mid + i), to_client(h, e + half + 1, mid + i), col(c));
  }
  if (!(st & kNoTicks)) {
    // With 4 steps every second tick is long, with 10 every fifth. For g = 2 the long ones are 9
    // pixels and the others 6.
    int steps = geti(h, Steps), every = steps == 4 ? 2 : 5, side = geti(h, TickSide);
    // Ticks begin just beyond the thumb's edge, so the thumb does not cover them as it moves.
    int edge = mid + side * (geti(h, ThumbAcross) / 2 + 1);
    for (int i = 0; i <= steps; ++i) {
      int at = s + (e - s) * i / steps, len = (2 * g + 5) * (i % every == 0 ? 3 : 2) / 3;
      line(dc, to_client(h, at, edge), to_client(h, at, edge + side * len), col(0));
    }
  }
  // Opaque text would fill a box behind the letters and spoil both the image and the mask.
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, font_of(h));
  SetTextColor(dc, col(enabled ? 0 : 0x808080));
  if (st & kNumbers) {
    char lo[8], hi[8];
    std::snprintf(lo, sizeof lo, "%d", rmin(h));
    std::snprintf(hi, sizeof hi, "%d", rmax(h));
    int e0, e1;
    ends(h, &e0, &e1);
    for (int k = 0; k < 2; ++k) {
      const char* t = k ? hi : lo;
      SIZE sz{};
      GetTextExtentPoint32(dc, t, static_cast<int>(std::strlen(t)), &sz);
      // The number goes outside the track at the end its value belongs to. On a normal slider the
      // minimum is at s and is placed before it; on a reversed one it is placed after e.
      int end = k ? e1 : e0, before = (end == s);
      int along = horizontal(h) ? (before ? s - geti(h, ThumbAlong) / 2 - sz.cx - 2 : e + geti(h, ThumbAlong) / 2 + 2)
                                : (before ? s - geti(h, ThumbAlong) / 2 - sz.cy - 2 : e + geti(h, ThumbAlong) / 2 + 2);
      POINT p = to_client(h, along, mid - (horizontal(h) ? sz.cy : sz.cx) / 2);
      TextOut(dc, p.x, p.y, t, static_cast<int>(std::strlen(t)));
    }
  }
  if (st & kCaption) {
    char cap[20] = "";
    GetWindowText(h, cap, sizeof cap);
    int b = border_width(st);
    TextOut(dc, b + 1, b, cap, static_cast<int>(std::strlen(cap)));
  }
  SelectObject(dc, old);
}

void draw_thumb(HDC dc, int w, int h, COLORREF c, bool pressed) {
  RECT r{0, 0, w, h};
  HBRUSH br = CreateSolidBrush(c);
  FillRect(dc, &r, br);
  DeleteObject(br);
  // Swapping the light and dark edges makes the same face look pushed in.
  COLORREF light = pressed ? 0x404040 : 0xFFFFFF, dark = pressed ? 0xFFFFFF : 0x404040;
  line(dc, POINT{0, h - 1}, POINT{0, 0}, light);
  line(dc, POINT{0, 0}, POINT{w - 1, 0}, light);
  line(dc, POINT{w - 1, 0}, POINT{w - 1, h - 1}, dark);
  line(dc, POINT{w - 1, h - 1}, POINT{-1, h - 1}, dark);
  if (w > 4 && h > 4) line(dc, POINT{w / 2, 2}, POINT{w / 2, h - 2}, dark);
}

// The fields are zeroed along with the deletion, so a second call does no harm and compose finds
// no frame to draw with. At window destruction this must run before the property block is freed,
// because the handles are in it.
void free_images(HWND h) {
  for (int f : {ImgBack, ImgTrack, ImgTrackMask, ImgThumb, ImgPressed, ImgStatic, ImgFrame}) {
    HGDIOBJ o = static_cast<HGDIOBJ>(KD_get(h, SlideS, f));
    if (o) DeleteObject(o);
    KD_set(h, SlideS, f, 0);
  }
}

// Source and target use the same coordinates, which suits layers as large as the client area. The
// later blit reads from the source's origin instead, as the small thumb images need.
void blit_into(HDC dst, HBITMAP src, DWORD rop, const RECT& r) {
  HDC s = CreateCompatibleDC(dst);
  HGDIOBJ old = SelectObject(s, src);
  BitBlt(dst, r.left, r.top, r.right - r.left, r.bottom - r.top, s, r.left, r.top, rop);
  SelectObject(s, old);
  DeleteDC(s);
}

}  // namespace

// Rebuilds every cached image (the bench forces this to compare).
void KD_slidebuild(HWND h) {
  free_images(h);
  RECT rc;
  GetClientRect(h, &rc);
  HDC ref = GetDC(h);
  HDC dc;
  HBITMAP back = new_image(ref, rc.right, rc.bottom, KD_get(h, SlideS, SlideBkColour), &dc);
  DeleteDC(dc);
  HBITMAP track = new_image(ref, rc.right, rc.bottom, 0, &dc);
  draw_track(h, dc, false);
  DeleteDC(dc);
  HBITMAP mask = new_image(ref, rc.right, rc.bottom, 0xFFFFFF, &dc);
  draw_track(h, dc, true);
  DeleteDC(dc);
  // Only the size of the thumb matters here; compose works out its place at each paint, so a move
  // needs no new images.
  RECT t = thumb_rect(h);
  int tw = t.right - t.left, th = t.bottom - t.top;
  COLORREF tc = IsWindowEnabled(h) ? KD_get(h, SlideS, ThumbColour) : 0xA0A0A0;
  HBITMAP thumb = new_image(ref, tw, th, tc, &dc);
  draw_thumb(dc, tw, th, tc, false);
  DeleteDC(dc);
  HBITMAP pressed = new_image(ref, tw, th, tc, &dc);
  draw_thumb(dc, tw, th, tc, true);
  DeleteDC(dc);
  // The background with the track laid over it, and the frame the paint
  // composes into: a thumb move then copies only the area it touched.
  HBITMAP still = new_image(ref, rc.right, rc.bottom, 0, &dc);
  blit_into(dc, back, SRCCOPY, rc);
  // The AND turns the track's pixels black and keeps the others, and the OR then adds the track's
  // colours. A white groove pixel over 0xC0C0C0 goes to 0 and then to 0xFFFFFF; where the mask is
  // white, 0xC0C0C0 remains because the track image is black there.
  blit_into(dc, mask, SRCAND, rc);
  blit_into(dc, track, SRCPAINT, rc);
  DeleteDC(dc);
  HBITMAP frame = new_image(ref, rc.right, rc.bottom, 0, &dc);
  DeleteDC(dc);
  ReleaseDC(h, ref);
  KD_set(h, SlideS, ImgStatic, still);
  KD_set(h, SlideS, ImgFrame, frame);
  KD_set(h, SlideS, ImgBack, back);
  KD_set(h, SlideS, ImgTrack, track);
  KD_set(h, SlideS, ImgTrackMask, mask);
  KD_set(h, SlideS, ImgThumb, thumb);
  KD_set(h, SlideS, ImgPressed, pressed);
}

namespace {

void blit(HDC dst, int x, int y, int w, int h, HBITMAP src, DWORD rop) {
  if (!src) return;
  HDC s = CreateCompatibleDC(dst);
  HGDIOBJ old = SelectObject(s, src);
  BitBlt(dst, x, y, w, h, s, 0, 0, rop);
  SelectObject(s, old);
  DeleteDC(s);
}

// Composes the area r of the control into the kept frame and copies it out.
void compose(HWND h, HDC dc, RECT r) {
  RECT rc;
  GetClientRect(h, &rc);
  // Only this area is refreshed and copied out. The rest of the frame may be out of date, so each
  // paint has to rebuild the area it shows.
  IntersectRect(&r, &r, &rc);
  HBITMAP frame = static_cast<HBITMAP>(KD_get(h, SlideS, ImgFrame));
  if (IsRectEmpty(&r) || !frame) return;
  HDC m = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(m, frame);
  // The prepared ImgStatic has the solid background colour in it, so a transparent slider copies
  // the parent's pixels beneath it and lays the track over them anew.
  if (slide_style_of(h) & kSlideTransparent) {
    HWND parent = GetParent(h);
    POINT org{r.left, r.top};
    MapWindowPoints(h, parent, &org, 1);
    HDC pdc = GetDC(parent);
    BitBlt(m, r.left, r.top, r.right - r.left, r.bottom - r.top, pdc, org.x, org.y, SRCCOPY);
    ReleaseDC(parent, pdc);
    blit_into(m, static_cast<HBITMAP>(KD_get(h, SlideS, ImgTrackMask)), SRCAND, r);
    blit_into(m, static_cast<HBITMAP>(KD_get(h, SlideS, ImgTrack)), SRCPAINT, r);
  } else {
    blit_into(m, static_cast<HBITMAP>(KD_get(h, SlideS, ImgStatic)), SRCCOPY, r);
  }
  RECT t = thumb_rect(h);
  bool pressed = KD_get(h, SlideS, Dragging) || KD_get(h, SlideS, KeyDown);
  blit(m, t.left, t.top, t.right - t.left, t.bottom - t.top,
       static_cast<HBITMAP>(KD_get(h, SlideS, pressed ? ImgPressed : ImgThumb)), SRCCOPY);
  if (KD_get(h, SlideS, Focus)) {
    RECT f{1, 1, rc.right - 1, rc.bottom - 1};
    // DrawFocusRect inverts pixels. The area r has just been refilled, so the rectangle is applied
    // to it once and does not cancel itself.
    DrawFocusRect(m, &f);
  }
  if (int b = border_width(slide_style_of(h))) UX_drawborder(h, m, &rc, static_cast<SHORT>(b), (slide_style_of(h) & kSunken) ? 0 : 1);
  // The screen gets the finished area in one copy, so no half-drawn state is visible.
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, m, r.left, r.top, SRCCOPY);
  SelectObject(m, old);
  DeleteDC(m);
}

void slide_repaint(HWND h) {
  InvalidateRect(h, nullptr, FALSE);
  UpdateWindow(h);
}

void relayout(HWND h) {
  // The images are drawn from the layout fields, so the layout must be stored first.
  slide_layout(h);
  KD_slidebuild(h);
}

// Moves the thumb: only the old and the new thumb areas are repainted.
void set_pos(HWND h, int pos) {
  pos = std::clamp(pos, static_cast<int>(std::min(rmin(h), rmax(h))), static_cast<int>(std::max(rmin(h), rmax(h))));
  // The old rectangle has to be read before SlidePos changes, or the thumb's old place would not
  // be repainted.
  RECT before = thumb_rect(h);
  KD_set(h, SlideS, SlidePos, static_cast<DWORD>(static_cast<short>(pos)));
  RECT after = thumb_rect(h);
  InvalidateRect(h, &before, FALSE);
  InvalidateRect(h, &after, FALSE);
  UpdateWindow(h);
}

// A point on the track moves the thumb and notifies; others do nothing.
bool point_moves(HWND h, POINT pt) {
  int along = horizontal(h) ? pt.x : pt.y, across = horizontal(h) ? pt.y : pt.x;
  int s = geti(h, TrackStart), e = geti(h, TrackEnd);
  // The point must lie between the track ends and within half the thumb's width of the centre
  // line. A drag that leaves this strip therefore keeps the last position.
  if (along < s || along > e || std::abs(across - geti(h, TrackMid)) > geti(h, ThumbAcross) / 2)
    return false;
  int e0, e1;
  ends(h, &e0, &e1);
  // This is the inverse of centre_of: on a track from 10 to 190 with range 0 to 100, point 100
  // gives 100 * 90 / 180 = 50. A track without length gives the minimum.
  int pos = e1 == e0 ? rmin(h) : rmin(h) + (rmax(h) - rmin(h)) * (along - e0) / (e1 - e0);
  // The position travels as a 16-bit word, and the window procedure casts it back to short, so
  // negative values survive. It is stored before the parent is notified.
  SendMessage(h, KOVSLIDE_SETPOS, static_cast<WPARAM>(static_cast<WORD>(pos)), 0);
  KD_notify(h, 1);
  return true;
}

// The halves are signed because a captured mouse can be left of or above the client area: 0xFFFB
// means -5.
POINT lparam_point(LPARAM lp) {
  return POINT{static_cast<short>(LOWORD(static_cast<DWORD>(lp))), static_cast<short>(HIWORD(static_cast<DWORD>(lp)))};
}

void slide_button_down(HWND h, LPARAM lp) {
  SetFocus(h);
  POINT pt = lparam_point(lp);
  RECT t = thumb_rect(h);
  if (PtInRect(&t, pt)) {
    KD_set(h, SlideS, Dragging, 1);
    // Capture delivers the moves and the button release even when the pointer has left the window.
    SetCapture(h);
    slide_repaint(h);
  } else {
    point_moves(h, pt);
  }
}

void slide_button_up(HWND h) {
  if (!KD_get(h, SlideS, Dragging)) return;
  // Dragging is cleared before the repaint, so the thumb is drawn released again.
  KD_set(h, SlideS, Dragging, 0);
  ReleaseCapture();
  KD_notify(h, 1);
  slide_repaint(h);
}

// Keys move the thumb's point along the track, then act as a mouse point.
bool slide_key_down(HWND h, WPARAM vk) {
  int centre = centre_of(h, static_cast<short>(KD_get(h, SlideS, SlidePos))), step = geti(h, KeyStep);
  int s = geti(h, TrackStart), e = geti(h, TrackEnd), at;
  bool hz = horizontal(h);
  // Home and End go to the start and end of the track, not to the minimum and maximum; on a
  // reversed slider Home gives the maximum. A vertical slider uses Page Up and Page Down for this.
  if (hz && vk == VK_HOME) at = s;
  else if (hz && vk == VK_END) at = e;
  else if (hz && (vk == VK_LEFT || vk == VK_RIGHT)) at = centre + (vk == VK_LEFT ? -step : step);
  else if (!hz && vk == VK_PRIOR) at = s;
  else if (!hz && vk == VK_NEXT) at = e;
  else if (!hz && (vk == VK_UP || vk == VK_DOWN)) at = centre + (vk == VK_UP ? -step : step);
  else return false;
  // point_moves ignores points outside the track, so a step beyond an end is pulled back to it.
  at = std::clamp(at, s, e);
  // This is set before the move so that the repaint already shows the pressed thumb; WM_KEYUP
  // clears it.
  KD_set(h, SlideS, KeyDown, 1);
  point_moves(h, to_client(h, at, geti(h, TrackMid)));
  return true;
}

LRESULT slide_create(HWND h) {
  if (!KD_propcreate(h, SlideS, kSlideFields)) return -1;
  KD_set(h, SlideS, SlideRange, static_cast<DWORD>(MAKELONG(0, 100)));
  KD_set(h, SlideS, ThumbColour, kDefThumb);
  KD_set(h, SlideS, SlideBkColour, kDefBack);
  // Range and colours must be stored by now, because the first images are made from them.
  relayout(h);
  return 0;
}

LRESULT set_font(HWND h, WPARAM wp) {
  LRESULT prev = KD_get(h, SlideS, SlideFont);
  KD_set(h, SlideS, SlideFont, static_cast<DWORD>(wp));
  relayout(h);
  slide_repaint(h);
  if (HWND parent = GetParent(h)) {
    RECT r;
    GetWindowRect(h, &r);
    // The window's screen rectangle is converted to the parent's coordinates, and the parent is
    // asked to erase and repaint that part.
    MapWindowPoints(0, parent, reinterpret_cast<POINT*>(&r), 2);
    InvalidateRect(parent, &r, TRUE);
  }
  return prev;
}

void set_range(HWND h, LPARAM lp) {
  KD_set(h, SlideS, SlideRange, static_cast<DWORD>(lp));
  short pos = static_cast<short>(KD_get(h, SlideS, SlidePos)), lo = std::min(rmin(h), rmax(h)), hi = std::max(rmin(h), rmax(h));
  // A position outside the new range moves to its nearest end: 80 becomes 50 when the range turns
  // into 0 to 50.
  KD_set(h, SlideS, SlidePos, static_cast<DWORD>(std::clamp(pos, lo, hi)));
  relayout(h);
  slide_repaint(h);
}

void slide_set_colour(HWND h, int field, LPARAM lp, COLORREF def) {
  COLORREF c = static_cast<COLORREF>(lp);
  // A colour of -1 restores the default.
  KD_set(h, SlideS, field, c == static_cast<COLORREF>(-1) ? def : c);
  KD_slidebuild(h);
  slide_repaint(h);
}

}  // namespace

KOV_EXPORT LRESULT SLIDEWndFn(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  if (KD_propmessage(h, SlideS, msg, wp, &r)) return r;
  // Until WM_CREATE has made the block, and after WM_DESTROY has freed it, there is no state to
  // work with, so messages go to the default procedure.
  if (!GetWindowLong(h, SlideS) && msg != WM_CREATE) return DefWindowProc(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE: return slide_create(h);
    case WM_DESTROY:
      free_images(h);
      KD_propdestroy(h, SlideS);
      break;
    case KOVSLIDE_SETRANGE: set_range(h, lp); return 0;
    case KOVSLIDE_GETRANGE: return KD_get(h, SlideS, SlideRange);
    case KOVSLIDE_SETFONT:
    case WM_SETFONT: return set_font(h, wp);
    case KOVSLIDE_GETFONT: return KD_get(h, SlideS, SlideFont);
    case KOVSLIDE_SETPOS: set_pos(h, static_cast<short>(static_cast<WORD>(wp))); return 0;
    case KOVSLIDE_GETPOS: return static_cast<LRESULT>(static_cast<short>(KD_get(h, SlideS, SlidePos)));
    case KOVSLIDE_SETTHUMBCOLOR: slide_set_colour(h, ThumbColour, lp, kDefThumb); return 0;
    case KOVSLIDE_GETTHUMBCOLOR: return KD_get(h, SlideS, ThumbColour);
    case KOVSLIDE_SETBKCOLOR: slide_set_colour(h, SlideBkColour, lp, kDefBack); return 0;
    case KOVSLIDE_GETBKCOLOR: return KD_get(h, SlideS, SlideBkColour);
    case WM_GETDLGCODE:
      InvalidateRect(h, nullptr, FALSE);
      // DLGC_WANTARROWS keeps a dialog from using the arrow keys to move the focus, so they reach
      // slide_key_down.
      return DLGC_STATIC | DLGC_WANTARROWS;
    case WM_SIZE:
    case WM_ENABLE:
      // A new size changes the layout, and the enabled state changes the thumb and text colours in
      // the cached images, so both need a rebuild.
      relayout(h);
      slide_repaint(h);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      KD_set(h, SlideS, Focus, msg == WM_SETFOCUS);
      slide_repaint(h);
      return 0;
    case WM_LBUTTONDOWN: slide_button_down(h, lp); return 0;
    case WM_MOUSEMOVE:
      if (KD_get(h, SlideS, Dragging)) point_moves(h, lparam_point(lp));
      return 0;
    case WM_LBUTTONUP: slide_button_up(h); return 0;
    case WM_KEYDOWN:
      if (slide_key_down(h, wp)) return 0;
      break;
    case WM_KEYUP:
      // Only a key that moved the thumb set this flag; the release of any other key goes on to the
      // default procedure.
      if (KD_get(h, SlideS, KeyDown)) {
        KD_set(h, SlideS, KeyDown, 0);
        KD_notify(h, 1);
        slide_repaint(h);
        return 0;
      }
      break;
    // compose fills the whole area it paints, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      compose(h, dc, ps.rcPaint);
      EndPaint(h, &ps);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProc(h, msg, wp, lp);
}
KOV_ORDINAL(12, SLIDEWndFn);
