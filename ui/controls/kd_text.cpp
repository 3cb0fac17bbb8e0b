// KOVTEXT: static texts, frames, group boxes and separators of the suite's
// dialogs, a superclass of STATIC. It keeps its own copy of its text and is
// transparent to the mouse; the transparent styles erase from a snapshot of
// the parent taken at the first paint.
#include "kd_internal.h"

#include <cstring>

namespace {

// Draws static texts and frames whose look is chosen by the low 16 style bits. KOVTEXTWndFn offers
// each message to the shared property and text helpers first, then to its own switch, and hands
// the rest to the STATIC procedure. erase lays down the background; paint then computes a Layout,
// draws the frame and puts the text on top. Both work from fields of the property block and from a
// snapshot they ask for before drawing. The colour and brush setters store a field and then
// repaint through KOVTEXT_REPAINT.
enum Field {
  FontInUse, DefFont, BkMode, TextColour, BkColour, BkSet, TextSet, Text, Brush, SnapSize, SnapHandle, Enabled,
  Colour2, Colour2Set, Colour3, Colour3Set, kFields
};
constexpr DWORD kNoFrame = 0x0001, kEraseNothing = 0x0008, kTransparent = 0x0010, kWindowFrame = 0x0020,
                kMultiLine = 0x0040, kWider1 = 0x0100, kWider2 = 0x0200, kRight = 0x0400, kEtched = 0x0800,
                kRaised3 = 0x1000, kLeftWrap = 0x2000, kTop = 0x4000, kBottom = 0x8000;

int slot() { return KD_superslot(); }
// The high word with the general WS_ styles is cut off, leaving the bits this control defines for
// itself.
DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & 0xFFFF; }
DWORD get(HWND h, int f) { return KD_get(h, slot(), f); }
void set(HWND h, int f, DWORD v) { KD_set(h, slot(), f, v); }

void take_snapshot(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  // One pixel larger than the client area on each side, so the snapshot's origin is at client (-1,
  // -1). The POINT{-1, -1} passed to KD_snaprestore has to match this.
  InflateRect(&rc, 1, 1);
  KD_snaptake(h, slot(), SnapSize, SnapHandle, rc);
}

void fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH br = CreateSolidBrush(c);
  FillRect(dc, &r, br);
  DeleteObject(br);
}

void erase(HWND h, HDC dc) {
  take_snapshot(h);
  RECT rc;
  GetClientRect(h, &rc);
  DWORD st = style_of(h);
  // The order of the tests settles combined bits: a grey window frame background wins, then
  // leaving the pixels alone, then the snapshot, then the caller's brush, and last a plain colour.
  if (st & kWindowFrame) FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  else if (st & kEraseNothing) return;
  else if (st & kTransparent) KD_snaprestore(h, slot(), SnapSize, SnapHandle, dc, POINT{-1, -1}, nullptr);
  else if (HBRUSH br = static_cast<HBRUSH>(get(h, Brush))) FillRect(dc, &rc, br);
  else fill(dc, rc, get(h, BkSet) ? get(h, BkColour) : 0xC0C0C0);
}

void pen_line(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void etched(HDC dc, RECT r) {
  // Height is tested before width, so a rectangle of 4 by 4 becomes a horizontal line: grey in row
  // 2, white in row 3.
  if (r.bottom - r.top <= 5) {  // a separator line through the middle
    int y = (r.top + r.bottom) / 2;
    pen_line(dc, r.left, y, r.right, y, 0x808080);
    pen_line(dc, r.left, y + 1, r.right, y + 1, 0xFFFFFF);
    return;
  }
  if (r.right - r.left <= 5) {
    int x = (r.left + r.right) / 2;
    pen_line(dc, x, r.top, x, r.bottom, 0x808080);
    pen_line(dc, x + 1, r.top, x + 1, r.bottom, 0xFFFFFF);
    return;
  }
  HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HPEN white = CreatePen(PS_SOLID, 1, 0xFFFFFF), grey = CreatePen(PS_SOLID, 1, 0x808080);
  HGDIOBJ op = SelectObject(dc, white);
  // White goes one pixel right of and below the grey rectangle drawn next, which covers it where
  // they cross. The pair reads as a groove, and the null brush leaves the inside as it was.
  Rectangle(dc, r.left + 1, r.top + 1, r.right, r.bottom);
  SelectObject(dc, grey);
  Rectangle(dc, r.left, r.top, r.right - 1, r.bottom - 1);
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(white);
  DeleteObject(grey);
}

void raised(HDC dc, RECT r) {
  // LineTo leaves out its end point, so each side starts where the previous one stopped and
  // supplies that corner. The last line stops short of the bottom left corner, which stays white.
  pen_line(dc, r.left, r.bottom - 1, r.left, r.top, 0xFFFFFF);
  pen_line(dc, r.left, r.top, r.right - 1, r.top, 0xFFFFFF);
  pen_line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, 0x808080);
  pen_line(dc, r.right - 1, r.bottom - 1, r.left, r.bottom - 1, 0x808080);
}

void frame(HWND h, HDC dc, RECT r, int border) {
  DWORD st = style_of(h);
  // Both bits together select the raised look, so this test has to stand before the one for
  // kEtched alone.
  if ((st & (kEtched | kWindowFrame)) == (kEtched | kWindowFrame)) {
    HBRUSH grey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    FrameRect(dc, &r, grey);
    InflateRect(&r, -1, -1);
    raised(dc, r);
  } else if (st & kEtched) {
    etched(dc, r);
  } else if (st & kRaised3) {
    UX_drawborder(h, dc, &r, 3, 1);
  } else if (!(st & kNoFrame)) {
    UX_drawdlgframe(h, dc, &r, static_cast<SHORT>(border), 0xFFFFFF, 0x808080);
  }
}

struct Layout {
  RECT text{}, frame{};
  UINT format = 0;
  bool group = false;
};

// Where the text goes by the alignment bits, and the frame's rectangle.
Layout layout(HWND h, HDC dc, const std::string& text, int border) {
  DWORD st = style_of(h);
  RECT rc;
  GetClientRect(h, &rc);
  SIZE m{}, t{};
  GetTextExtentPoint32(dc, "M", 1, &m);
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &t);
  Layout l;
  l.frame = rc;
  RECT inner{rc.left + border, rc.top + border, rc.right - border, rc.bottom - border};
  if (st & kWindowFrame) InflateRect(&inner, -GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME));
  l.text = inner;
  l.format = DT_NOPREFIX;
  if (st & kMultiLine) {
    InflateRect(&l.text, -m.cx / 2, 0);
    l.format |= DT_LEFT | DT_WORDBREAK;
  } else if (st & kLeftWrap) {
    l.text.left += m.cx / 2;
    l.format |= DT_LEFT | DT_WORDBREAK;
  } else if (st & kRight) {
    l.text.right -= m.cx / 2;
    l.format |= DT_RIGHT | DT_SINGLELINE;
  } else {
    l.format |= DT_CENTER | DT_SINGLELINE;
  }
  // The two bits together mean a group box, so this comes before kTop alone. A caption 16 pixels
  // high moves the frame's top to 8, and the line runs through the middle of the letters.
  if ((st & (kTop | kLeftWrap)) == (kTop | kLeftWrap)) {  // group box caption on the frame line
    l.group = true;
    l.frame.top = t.cy / 2;
    l.text = RECT{rc.left + m.cx, rc.top, rc.left + m.cx + t.cx, rc.top + t.cy};
    // A caption that would run over the right edge is confined between the sides: with a client
    // width of 100 and a border of 1 it gets x from 2 to 98.
    if (l.text.right > rc.right - border) l.text = RECT{rc.left + border + 1, rc.top, rc.right - border - 1, rc.top + t.cy};
    l.format = DT_LEFT | DT_SINGLELINE | DT_NOPREFIX;
  } else if (st & kTop) {
    l.format |= DT_TOP;
  } else if (st & kBottom) {
    // DrawText honours DT_BOTTOM only together with DT_SINGLELINE, so the flag is added even to
    // the wrapping styles.
    l.format |= DT_BOTTOM | DT_SINGLELINE;
  } else if (!(l.format & DT_WORDBREAK)) {
    // DT_VCENTER too works only on single lines, so wrapped text starts at the top.
    l.format |= DT_VCENTER;
  }
  if (st & kNoFrame) l.format |= DT_NOCLIP;
  return l;
}

void paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (GetWindowLong(h, slot())) {
    take_snapshot(h);
    DWORD st = style_of(h);
    std::string text = KD_text(h, slot(), Text);
    HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(get(h, FontInUse)));
    // Gives 1 to 4 pixels: kWider1 adds 1 and kWider2 adds 2, so both together make 4.
    int border = 1 + ((st & kWider1) ? 1 : 0) + ((st & kWider2) ? 2 : 0);
    Layout l = layout(h, dc, text, border);
    frame(h, dc, l.frame, border);
    // This has to come after the frame, whose line it removes, and before the text. With an empty
    // caption the line stays whole.
    if (l.group && !text.empty()) {  // the frame is interrupted behind the caption
      RECT gap = l.text;
      KD_snaprestore(h, slot(), SnapSize, SnapHandle, dc, POINT{-1, -1}, &gap);
    }
    SetBkMode(dc, static_cast<int>(get(h, BkMode)));
    if (!(st & kTransparent)) SetBkColor(dc, get(h, BkSet) ? get(h, BkColour) : 0xC0C0C0);
    COLORREF tc = get(h, TextColour);
    SetTextColor(dc, tc == static_cast<COLORREF>(-1) ? 0 : tc);
    if ((st & kNoFrame) && (st & kWider2)) {
      COLORREF hl = get(h, Colour3Set) ? get(h, Colour3) : 0x808080;
      // Two equal colours would make the highlight invisible, so it changes to grey for black text
      // and to black for any other.
      if (hl == tc) hl = tc == 0 ? 0x808080 : 0;
      UX_drawgraystring(dc, text.c_str(), &l.text, l.format, hl, tc);
    } else if (get(h, Enabled)) {
      DrawText(dc, text.c_str(), static_cast<int>(text.size()), &l.text, l.format);
    } else {
      UX_drawgraystring(dc, text.c_str(), &l.text, l.format, get(h, Colour2Set) ? get(h, Colour2) : static_cast<COLORREF>(-1),
                        get(h, Colour3Set) ? get(h, Colour3) : static_cast<COLORREF>(-1));
    }
    SelectObject(dc, old);
  }
  EndPaint(h, &ps);
}

// Asks for an erase too, so the old text goes before the new is drawn. The 1 is also what the
// colour setters return to their callers.
LRESULT repaint_now(HWND h) {
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  return 1;
}

LRESULT create(HWND h, LPARAM lp) {
  if (!KD_propcreate(h, slot(), kFields)) return -1;
  HFONT f = KD_font(KdFont::Text);
  set(h, FontInUse, f);
  set(h, DefFont, f);
  set(h, BkMode, 1);
  set(h, BkColour, 0xC0C0C0);
  set(h, Enabled, IsWindowEnabled(h) ? 1 : 0);
  // Below its siblings, so controls inside a group box stay visible.
  SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
  // A name whose high word is zero is a resource ordinal, not a pointer, and must not be read as
  // text. The text comes last because its message stores into the block made above.
  if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) SendMessage(h, WM_SETTEXT, 1, reinterpret_cast<LPARAM>(cs->lpszName));
  return 0;
}

LRESULT set_colour(HWND h, WPARAM which, LPARAM c) {
  // The separate flags are needed because 0 is a valid colour, black, and cannot stand for one
  // that was not set.
  if (which == 2) set(h, Colour2, static_cast<DWORD>(c)), set(h, Colour2Set, 1);
  else if (which == 3) set(h, Colour3, static_cast<DWORD>(c)), set(h, Colour3Set, 1);
  else set(h, TextColour, static_cast<DWORD>(c)), set(h, TextSet, 1);
  return SendMessage(h, KOVTEXT_REPAINT, 0, 0);
}

}  // namespace

KOV_EXPORT LRESULT KOVTEXTWndFn(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  if (KD_propmessage(h, slot(), msg, wp, &r)) return r;
  if (KD_textmessage(h, slot(), Text, KD_staticproc(), msg, wp, lp, &r)) return r;
  switch (msg) {
    case WM_CREATE: return create(h, lp);
    case WM_DESTROY:
      // The text and the snapshot are reached through the block, so both are freed before the
      // block itself.
      KD_textfree(h, slot(), Text);
      KD_snapfree(h, slot(), SnapSize, SnapHandle);
      set(h, FontInUse, get(h, DefFont));
      KD_propdestroy(h, slot());
      break;
    case KOVTEXT_SETCOLOR: return set_colour(h, wp, lp);
    case KOVTEXT_GETCOLOR: return get(h, TextColour);
    case KOVTEXT_SETBKCOLOR:
      set(h, BkColour, static_cast<DWORD>(lp));
      set(h, BkSet, 1);
      return SendMessage(h, KOVTEXT_REPAINT, 0, 0);
    case KOVTEXT_GETBKCOLOR: return get(h, BkColour);
    // The previous handle goes back to the caller and WM_DESTROY deletes no brush, so brushes stay
    // the caller's to free.
    case KOVTEXT_SETBRUSH: {
      LRESULT prev = get(h, Brush);
      set(h, Brush, static_cast<DWORD>(wp));
      SendMessage(h, KOVTEXT_REPAINT, 0, 0);
      return prev;
    }
    case KOVTEXT_GETBRUSH: return get(h, Brush);
    case KOVTEXT_REPAINT: return repaint_now(h);
    case KOVTEXT_SETENABLED: {
      LRESULT prev = get(h, Enabled);
      set(h, Enabled, static_cast<DWORD>(wp));
      InvalidateRect(h, nullptr, TRUE);
      return prev;
    }
    case KOVTEXT_GETENABLED: return get(h, Enabled);
    case WM_ENABLE:
      SendMessage(h, KOVTEXT_SETENABLED, wp, 0);
      return 1;
    case WM_SETFONT:
      set(h, FontInUse, static_cast<DWORD>(wp));
      if (lp) repaint_now(h);
      return 1;
    case WM_GETFONT: return get(h, FontInUse);
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Answered here so that the STATIC procedure draws no border of its own around the frame.
    case WM_NCPAINT: return 1;
    case WM_ERASEBKGND:
      if (GetWindowLong(h, slot())) erase(h, static_cast<HDC>(wp));
      // Reports the background as handled even when erase left it alone, so the system does not
      // fill it.
      return 1;
    case WM_PAINT:
      paint(h);
      return 0;
    default:
      break;
  }
  return CallWindowProc(KD_staticproc(), h, msg, wp, lp);
}
KOV_ORDINAL(11, KOVTEXTWndFn);
