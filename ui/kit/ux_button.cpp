// KOVUX owner-drawn buttons: the layout of text and icon by the button's
// style, the painter for each drawing action, disabled (grey) texts and the
// raised or sunken button border.
#include "ux_internal.h"

#include <algorithm>
#include <cstring>

namespace {

// Draws an owner-drawn button from a UXBUTTON and the DRAWITEMSTRUCT it points to. UX_drawbutton
// picks the work by itemAction: a full paint, a one-pixel shift of the existing face for a press,
// or a toggle of the focus rectangle. The full paint takes its places from UX_setbuttondata and
// lays down face, icon, greying, text, border and focus in that order, each over the last. Text
// placed outside the button is drawn on the parent window, and its rectangle is kept in the
// UXBUTTON.
constexpr COLORREF kDefault = static_cast<COLORREF>(-1);
constexpr DWORD kPatAnd = 0x00A000C9;  // pattern AND destination: greys the face

struct Colours {
  COLORREF face, highlight, shadow;
};

// Each colour falls back on its own, so a button may set its face and leave highlight and shadow
// at the defaults.
Colours colours_of(const UXBUTTON& b) {
  return Colours{b.face == kDefault ? ux::kLightGrey : b.face, b.highlight == kDefault ? ux::kWhite : b.highlight,
                 b.shadow == kDefault ? ux::kGrey : b.shadow};
}

SIZE extent(HDC dc, const char* s) {
  SIZE z{0, 0};
  if (s && *s) GetTextExtentPoint32A(dc, s, static_cast<int>(std::strlen(s)), &z);
  return z;
}

// Places are in the button's own coordinates, even when outside is set; draw_text maps the
// rectangle to the parent.
struct Layout {
  RECT text{0, 0, 0, 0};
  int ix = 0, iy = 0;
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
  bool outside = false;
};

// Text and icon places by the low byte of the button's style.
Layout layout(HDC dc, const RECT& item, const RECT& c, LONG style, bool icon, const char* text) {
  SIZE m = extent(dc, "M"), t = extent(dc, text);
  // Both gaps are a quarter of the letter M, at most 3: an M of 8 by 16 gives gap 2 and vgap 3.
  // Icons count as 32 pixels square.
  int gap = std::min<int>(m.cx / 4, 3), vgap = std::min<int>(m.cy >= 8 ? m.cy / 4 : 2, 3), is = icon ? 32 : 0;
  int cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2, w = c.right - c.left, h = c.bottom - c.top;
  Layout l;
  l.ix = c.left + (w - is) / 2;
  l.iy = c.top + (h - is) / 2;
  int ic = (item.top + item.bottom) / 2, icx = (item.left + item.right) / 2;
  auto outside = [&](RECT r, UINT align) {
    l.text = r;
    l.format = DT_SINGLELINE | DT_VCENTER | align;
    l.outside = true;
  };
  auto inside = [&](RECT r, UINT align) {
    l.text = r;
    l.format = DT_SINGLELINE | DT_VCENTER | align;
  };
  int low = style & 0xFF;
  // With 0x10 the text goes outside the button: above, left, right, or else below. The tests run
  // in order, so if several side bits are set the first one tested wins.
  if (low & 0x10) {
    // The extra pixel makes up for halving an odd width: 15 gives 7 + 7 + 1.
    if (low & 0x02) outside({icx - t.cx / 2, item.top - vgap - t.cy, icx + t.cx / 2 + 1, item.top - vgap}, DT_CENTER);
    else if (low & 0x20) outside({item.left - gap - t.cx, ic - t.cy / 2, item.left - gap, ic + t.cy / 2 + 1}, DT_RIGHT);
    else if (low & 0x04) outside({item.right + gap, ic - t.cy / 2, item.right + gap + t.cx, ic + t.cy / 2 + 1}, DT_LEFT);
    else outside({icx - t.cx / 2, item.bottom + vgap, icx + t.cx / 2 + 1, item.bottom + vgap + t.cy}, DT_CENTER);
  } else if (low & 0x02) {
    inside({c.left, c.top + 2, c.right, c.top + 2 + t.cy}, DT_CENTER);
    l.iy = c.bottom - 1 - is;
  } else if (low & 0x20) {
    inside({c.left + gap, c.top, c.left + gap + t.cx, c.bottom}, DT_LEFT);
    l.ix = c.right - gap - is;
  } else if (low & 0x04) {
    inside({c.right - gap - t.cx, c.top, c.right - gap, c.bottom}, DT_RIGHT);
    l.ix = c.left + gap;
  } else if (low & 0x01) {
    inside({c.left, c.bottom - vgap - t.cy, c.right, c.bottom - vgap}, DT_CENTER);
    l.iy = c.top + vgap;
  } else if (icon && h < w - 12) {
    l.ix = c.left + gap;
    inside({l.ix + is + gap, c.top, c.right, c.bottom}, DT_CENTER);
  } else if (icon && h < t.cy + 32 && w >= h) {
    outside({icx - t.cx / 2, item.bottom + vgap, icx + t.cx / 2 + 1, item.bottom + vgap + t.cy}, DT_CENTER);
  } else if (icon) {
    l.iy = c.top + vgap;
    inside({c.left, l.iy + is, c.right, std::min<int>(c.bottom, l.iy + is + t.cy + vgap)}, DT_CENTER);
  } else {
    inside(c, DT_CENTER);
  }
  // Inside text is cut to the content area and then given one pixel on each side. Outside text
  // must skip this, as the cut would empty it.
  if (!l.outside) {
    IntersectRect(&l.text, &l.text, &c);
    InflateRect(&l.text, 1, 1);
  }
  (void)cx;
  (void)cy;
  return l;
}

RECT face_rect(const UXBUTTON& b) {
  RECT r = b.item->rcItem;
  if (b.border) InflateRect(&r, -1, -1);
  return r;
}

// Shrinks the caller's rectangle after drawing, so successive calls nest their rings inwards.
void ring_colours(HDC dc, RECT* r, COLORREF tl, COLORREF br) {
  ux::rings(dc, *r, 1, tl, br);
  InflateRect(r, -1, -1);
}

// The edge and two face rings take 3 pixels when pressed or raised with kind 0, matching the inset
// of 3 in UX_setbuttondata and draw_select.
void draw_border(const UXBUTTON& b, bool pressed) {
  HDC dc = b.item->hDC;
  Colours c = colours_of(b);
  RECT r = face_rect(b);
  if (b.kind == 2) {
    ring_colours(dc, &r, ux::kBlack, ux::kWhite);
    ring_colours(dc, &r, c.shadow, ux::kLightGrey);
    ring_colours(dc, &r, ux::kWhite, ux::kLightGrey);
  } else if (pressed) {
    ring_colours(dc, &r, c.shadow, ux::kWhite);
    ring_colours(dc, &r, c.shadow, c.face);
  } else {
    HPEN light = CreatePen(PS_SOLID, 1, c.highlight), dark = CreatePen(PS_SOLID, 1, c.shadow);
    UX_draw3Dbutn(b.item->hwndItem, dc, r.left, r.top, r.right, r.bottom, 2, light, dark, static_cast<SHORT>(b.kind));
    DeleteObject(light);
    DeleteObject(dark);
    // UX_draw3Dbutn gets the corners by value, so its two rings are stepped over here.
    InflateRect(&r, -2, -2);
    if (b.kind == 1) ring_colours(dc, &r, c.face, c.face);
  }
  if (b.kind != 2) {
    RECT edge = b.item->rcItem;
    // Only an unpressed button of kind 0 gets the highlight first and black second; the others
    // swap the two.
    bool raised = !pressed && b.kind == 0;
    ux::rings(dc, edge, 1, raised ? c.highlight : ux::kBlack, raised ? ux::kBlack : c.highlight);
  }
}

RECT focus_rect(const UXBUTTON& b) {
  RECT r = b.item->rcItem;
  InflateRect(&r, b.border ? -4 : -1, b.border ? -4 : -1);
  return r;
}

// A copy of the DC's font scaled so that text fits the rectangle; 0 when it fits.
HFONT fitting_font(HDC dc, const char* text, const RECT& r) {
  SIZE t = extent(dc, text);
  int rw = r.right - r.left, rh = r.bottom - r.top;
  // Empty text also gives 0, which keeps the divisions below away from zero.
  if (t.cx <= 0 || t.cy <= 0 || (t.cx <= rw && t.cy <= rh)) return 0;
  LOGFONTA lf{};
  GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The smaller ratio serves both directions: text of 100 by 16 in a space of 50 by 16 gives 0.5.
  double scale = std::min(static_cast<double>(rw) / t.cx, static_cast<double>(rh) / t.cy);
  LONG height = lf.lfHeight ? lf.lfHeight : tm.tmHeight;
  LONG h = static_cast<LONG>(std::abs(height) * scale);
  // The sign is kept because GDI reads a negative height as character height and a positive one as
  // cell height. A height of -16 at scale 0.5 becomes 8, is raised to the minimum of 10 and ends
  // as -10.
  lf.lfHeight = (height < 0 ? -1 : 1) * std::max<LONG>(h, 10);
  // Width 0 leaves the choice of width to the font mapper on double-byte systems.
  lf.lfWidth = GetSystemMetrics(SM_DBCSENABLED) ? 0 : std::max<LONG>(static_cast<LONG>(tm.tmAveCharWidth * scale), 5);
  lf.lfWeight = std::max<LONG>(static_cast<LONG>((lf.lfWeight ? lf.lfWeight : tm.tmWeight) * scale), 100);
  return CreateFontIndirectA(&lf);
}

void draw_text(UXBUTTON& b, const Layout& l, bool disabled) {
  if (!b.text || !*b.text) return;
  HDC dc = b.item->hDC;
  HWND parent = GetParent(b.item->hwndItem);
  RECT r = l.text;
  bool on_parent = l.outside && parent;
  if (on_parent) {
    // The button's DC does not cover the parent's area, so the rectangle is mapped and the
    // parent's DC used; textrect keeps the place in parent coordinates.
    MapWindowPoints(b.item->hwndItem, parent, reinterpret_cast<POINT*>(&r), 2);
    b.textrect = r;
    dc = GetDC(parent);
  }
  // A font set in the button is used as it is; only the DC's current font is scaled to fit, and
  // that copy is deleted below.
  HFONT own = b.font ? 0 : fitting_font(dc, b.text, r);
  HGDIOBJ old = b.font ? SelectObject(dc, b.font) : own ? SelectObject(dc, own) : 0;
  SetBkMode(dc, TRANSPARENT);
  Colours c = colours_of(b);
  if (disabled) {
    UX_drawgraystring(dc, b.text, &r, l.format, c.highlight, c.shadow);
  } else {
    // The item data of the button carries its text colour.
    SetTextColor(dc, static_cast<COLORREF>(b.item->itemData));
    DrawTextA(dc, b.text, -1, &r, l.format);
  }
  // The old font goes back first, since a font must not be deleted while selected.
  if (old) SelectObject(dc, old);
  if (own) DeleteObject(own);
  if (on_parent) ReleaseDC(parent, dc);
}

void grey_face(const UXBUTTON& b) {
  RECT f = face_rect(b);
  HDC dc = b.item->hDC;
  // The AND with light grey takes white down to light grey; with white, used when a face colour is
  // set, pixels stay as they are.
  HBRUSH br = b.face != kDefault ? GetStockObject(WHITE_BRUSH) : GetStockObject(LTGRAY_BRUSH);
  HGDIOBJ old = SelectObject(dc, br);
  PatBlt(dc, f.left, f.top, f.right - f.left, f.bottom - f.top, kPatAnd);
  SelectObject(dc, old);
}

void draw_whole(UXBUTTON& b, bool pressed, bool disabled, bool focus) {
  HDC dc = b.item->hDC;
  Colours c = colours_of(b);
  RECT f = face_rect(b);
  // Brush 0 fills with the face colour, and -1 leaves the face unpainted, keeping what is already
  // there.
  if (b.brush == 0) {
    HBRUSH solid = CreateSolidBrush(c.face);
    FillRect(dc, &f, solid);
    DeleteObject(solid);
  } else if (b.brush != static_cast<HBRUSH>(-1)) {
    FillRect(dc, &f, b.brush);
  }
  RECT tr;
  int ix = 0, iy = 0;
  UINT fmt = 0;
  BOOL outside = FALSE;
  UX_setbuttondata(&b, pressed, &tr, &ix, &iy, &fmt, &outside);
  HICON icon = disabled && b.disabledicon ? b.disabledicon : b.icon;
  if (icon) {
    // The icon may be larger than a small button, so it is clipped to the item and the DC's
    // clipping is put back afterwards.
    int saved = SaveDC(dc);
    RECT ir = b.item->rcItem;
    IntersectClipRect(dc, ir.left, ir.top, ir.right, ir.bottom);
    DrawIcon(dc, ix, iy, icon);
    RestoreDC(dc, saved);
  }
  // Greying comes after the icon and before the text, so the icon is dimmed and the text keeps its
  // colours. A disabled icon makes it unnecessary except for kind 2.
  if (b.kind == 2 || (disabled && !b.disabledicon)) grey_face(b);
  Layout l;
  l.text = tr;
  l.format = fmt;
  l.outside = outside;
  draw_text(b, l, disabled);
  if (b.border) draw_border(b, pressed);
  // DrawFocusRect works by XOR, so it comes last; a second call on the same place erases it.
  if (focus) {
    RECT fr = focus_rect(b);
    DrawFocusRect(dc, &fr);
  }
}

// Select on a bordered button: the face image moves one pixel and the
// border follows, so the press shows without a repaint of the face.
void draw_select(const UXBUTTON& b, bool pressed, bool focus) {
  HDC dc = b.item->hDC;
  RECT in = b.item->rcItem;
  InflateRect(&in, -3, -3);
  RECT fr = focus_rect(b);
  // This erases the focus rectangle by XOR so that it is not shifted with the face; the call at
  // the end draws it again.
  if (focus) DrawFocusRect(dc, &fr);
  // One row and column less keeps both source and target inside the inner rectangle: 94 pixels
  // wide moves 93.
  int w = in.right - in.left - 1, h = in.bottom - in.top - 1;
  if (pressed) BitBlt(dc, in.left + 1, in.top + 1, w, h, dc, in.left, in.top, SRCCOPY);
  else BitBlt(dc, in.left, in.top, w, h, dc, in.left + 1, in.top + 1, SRCCOPY);
  draw_border(b, pressed);
  if (focus) DrawFocusRect(dc, &fr);
}

}  // namespace

// Each output pointer may be null. The places already include the pressed shift, so a full paint
// agrees with what draw_select leaves on the screen.
KOV_EXPORT ULERROR UX_setbuttondata(UXBUTTON* button, BOOL pressed, RECT* textrect, int* iconx, int* icony,
                                    UINT* format, BOOL* onparent) {
  if (!button || !button->item) return ULERR_OPTION;
  const DRAWITEMSTRUCT& di = *button->item;
  RECT c = di.rcItem;
  if (button->border) InflateRect(&c, -3, -3);
  LONG style = di.hwndItem ? GetWindowLongA(di.hwndItem, GWL_STYLE) : 0;
  Layout l = layout(di.hDC, di.rcItem, c, style, button->icon != 0, button->text);
  // Text outside the button stays put, as the shift in draw_select does not reach the parent.
  if (pressed && button->border) {
    if (!l.outside) OffsetRect(&l.text, 1, 1);
    l.ix += 1;
    l.iy += 1;
  }
  if (!button->text || !*button->text) l.text = RECT{0, 0, 0, 0};
  if (textrect) *textrect = l.text;
  if (iconx) *iconx = l.ix;
  if (icony) *icony = l.iy;
  if (format) *format = l.format;
  if (onparent) *onparent = l.outside ? TRUE : FALSE;
  return 0;
}

KOV_EXPORT ULERROR UX_drawbutton(UXBUTTON* button) {
  if (!button || !button->item) return 0;
  const DRAWITEMSTRUCT& di = *button->item;
  bool pressed = di.itemState & ODS_SELECTED, disabled = di.itemState & ODS_DISABLED,
       focus = di.itemState & ODS_FOCUS;
  switch (di.itemAction) {
    case ODA_SELECT:
      // Without a border there is no frame to redraw around a shifted face, so the whole button is
      // painted again.
      if (button->border) {
        draw_select(*button, pressed, focus);
        break;
      }
      draw_whole(*button, pressed, disabled, focus);
      break;
    case ODA_FOCUS: {
      RECT fr = focus_rect(*button);
      // The same XOR call serves for gaining and losing the focus, so it relies on each change
      // arriving once.
      DrawFocusRect(di.hDC, &fr);
      break;
    }
    case 8: grey_face(*button); break;
    default: draw_whole(*button, pressed, disabled, focus); break;
  }
  return 0;
}

// Draws the text twice: the highlight one pixel right and down, then the shadow over it at the
// true place. The reverse order would let the highlight cover the shadow. Text colour and
// background mode are restored.
KOV_EXPORT ULERROR UX_drawgraystring(HDC dc, const char* text, RECT* rect, UINT format, COLORREF highlight,
                                     COLORREF shadow) {
  if (!text || !rect) return ULERR_OPTION;
  int mode = SetBkMode(dc, TRANSPARENT);
  COLORREF old = SetTextColor(dc, highlight == kDefault ? ux::kWhite : highlight);
  RECT r = *rect;
  OffsetRect(&r, 1, 1);
  DrawTextA(dc, text, -1, &r, format);
  SetTextColor(dc, shadow == kDefault ? ux::kGrey : shadow);
  DrawTextA(dc, text, -1, rect, format);
  SetTextColor(dc, old);
  SetBkMode(dc, mode);
  return 0;
}

KOV_EXPORT ULERROR UX_draw3Dbutn(HWND, HDC dc, int left, int top, int right, int bottom, SHORT n, HPEN light,
                                 HPEN dark, SHORT kind) {
  RECT r{left, top, right, bottom};
  HPEN black = GetStockObject(BLACK_PEN), white = GetStockObject(WHITE_PEN);
  // Draws up to n rings, each one pixel inside the last, and stops early once the rectangle is
  // used up. The pens stay with the caller.
  for (int i = 0; i < n && r.right > r.left && r.bottom > r.top; ++i) {
    if (kind == 0) ux::ring(dc, r, light, i == 0 ? black : dark);
    else if (i == 0) ux::ring(dc, r, black, white);
    else ux::ring(dc, r, dark, light);
    InflateRect(&r, -1, -1);
  }
  return 0;
}
