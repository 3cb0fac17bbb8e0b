// Every label of every KOVLANG dialog fits the room its control gives it:
// each template made into a dialog with the suite's control classes, each
// control's text measured in the font the control draws with and compared
// with the place the control draws it in (after an ICONBUTTON's face, inside
// a KOVTEXT's border, beside a check box's box).
#include "kovicon.h"
#include "kovux.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

namespace {

INT_PTR CALLBACK quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

BOOL CALLBACK collect(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<UINT>*>(param)->push_back(static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)));
  return TRUE;
}

std::string text_of(HWND h) {
  char buf[256] = "";
  GetWindowText(h, buf, sizeof buf);
  return buf;
}

// The text as DrawText shows it: "&&" is one '&', a single '&' marks the
// next letter and takes no room.
std::string shown(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

struct Measured {
  int cx = 0, cy = 0;
};

// The extent of a text as DrawText lays it out; its height less the internal
// leading of the first line, the blank rows above the letters that a control
// one pixel shorter than the cell may clip.
Measured measure(HFONT font, const std::string& text, UINT format = DT_SINGLELINE, int width = 0) {
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  RECT r{0, 0, width, 0};
  DrawText(dc, text.c_str(), -1, &r, format | DT_CALCRECT);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  return Measured{r.right - r.left, r.bottom - r.top - tm.tmInternalLeading};
}

int width_of(HFONT font, const char* s) {
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  SIZE z{0, 0};
  GetTextExtentPoint32(dc, s, static_cast<int>(std::strlen(s)), &z);
  SelectObject(dc, old);
  DeleteDC(dc);
  return z.cx;
}

struct Cut {
  UINT dialog;
  int id;
  std::string cls, text;
  int need_w, room_w, need_h, room_h;
};

std::string describe(const Cut& c) {
  char line[400];
  std::snprintf(line, sizeof line, "template %u item %d %s \"%s\": needs %dx%d px, has %dx%d", c.dialog, c.id,
                c.cls.c_str(), c.text.c_str(), c.need_w, c.need_h, c.room_w, c.room_h);
  return line;
}

// The room of an ICONBUTTON's text: KOVUX's layout of the button with the
// face it loads.
RECT button_text_room(HWND b, DWORD style, bool* outside) {
  const DWORD kind = style & 0xFFFF;
  HICON face = 0;
  if (!(kind & 0x0001)) {
    if (kind & (0x0400 | 0x1000)) face = IL_LoadIcon("CHECKON");
    else if (kind & 0x0200) face = IL_LoadIcon("BUTTONON");
    else face = IL_LoadIcon(MAKEINTRESOURCE(static_cast<UINT>(GetDlgCtrlID(b))));
  }
  std::string text = text_of(b);
  HDC dc = GetDC(b);  // as the painter gets it: the DC's own font
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.hwndItem = b;
  item.hDC = dc;
  GetClientRect(b, &item.rcItem);
  UXBUTTON ub{};
  ub.item = &item;
  ub.text = text.c_str();
  ub.icon = face;
  ub.border = (kind & (0x0200 | 0x0400 | 0x1000)) ? 0 : ((kind & 0x8000) ? 0 : 1);
  RECT tr{};
  int ix = 0, iy = 0;
  UINT fmt = 0;
  BOOL onparent = FALSE;
  UX_setbuttondata(&ub, FALSE, &tr, &ix, &iy, &fmt, &onparent);
  ReleaseDC(b, dc);
  if (face) DestroyIcon(face);
  *outside = onparent != FALSE;
  return tr;
}

void check_control(UINT dlg, HWND d, HWND c, std::vector<Cut>* cuts) {
  char cls[32] = "";
  GetClassName(c, cls, sizeof cls);
  const DWORD style = static_cast<DWORD>(GetWindowLong(c, GWL_STYLE));
  const std::string text = text_of(c);
  if (text.empty()) return;
  RECT rc;
  GetClientRect(c, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return;
  HFONT font = static_cast<HFONT>(SendMessage(c, WM_GETFONT, 0, 0));
  const std::string s = shown(text);
  Cut cut{dlg, GetDlgCtrlID(c), cls, text, 0, 0, 0, 0};
  if (strcasecmp(cls, "STATIC") == 0) {
    const DWORD type = style & SS_TYPEMASK;
    if (type > SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP) return;
    const bool single = type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
    Measured m = measure(font, text, single ? DT_SINGLELINE : DT_WORDBREAK | DT_EXPANDTABS, w);
    cut.need_w = m.cx, cut.need_h = m.cy, cut.room_w = w, cut.room_h = h;
  } else if (strcasecmp(cls, "BUTTON") == 0) {
    const DWORD type = style & BS_TYPEMASK;
    int room = w - 6;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
        type == BS_3STATE || type == BS_AUTO3STATE)
      room = w - 13 - 4;
    else if (type == BS_GROUPBOX)
      room = w - 8 - 4;
    Measured m = (style & BS_MULTILINE) ? measure(font, text, DT_WORDBREAK, room) : measure(font, text);
    cut.need_w = m.cx, cut.need_h = m.cy, cut.room_w = room, cut.room_h = h;
  } else if (strcasecmp(cls, "KOVTEXT") == 0) {
    const DWORD k = style & 0xFFFF;
    const int border = 1 + ((k & 0x0100) ? 1 : 0) + ((k & 0x0200) ? 2 : 0);
    const int half_m = width_of(font, "M") / 2;
    int room = w - 2 * border, room_h = h - 2 * border;
    bool wrap = false;
    if (k & 0x0040) room -= 2 * half_m, wrap = true;
    else if (k & 0x2000) room -= half_m, wrap = true;
    else if (k & 0x0400) room -= half_m;
    Measured m = wrap && !(k & 0x4000) ? measure(font, text, DT_WORDBREAK | DT_NOPREFIX, room)
                                       : measure(font, text, DT_SINGLELINE | DT_NOPREFIX);
    if ((k & 0x6000) == 0x6000) room_h = m.cy;  // a group box's caption on its frame line
    cut.need_w = m.cx, cut.need_h = m.cy, cut.room_w = room, cut.room_h = room_h;
  } else if (strcasecmp(cls, "ICONBUTTON") == 0) {
    bool outside = false;
    RECT tr = button_text_room(c, style, &outside);
    Measured m = measure(font, text);
    cut.need_w = m.cx, cut.need_h = m.cy, cut.room_w = tr.right - tr.left, cut.room_h = tr.bottom - tr.top;
    if (outside) {
      // Drawn on the dialog: it must lie inside the dialog's client area.
      RECT dr;
      GetClientRect(d, &dr);
      POINT a{tr.left, tr.top}, b{tr.right, tr.bottom};
      MapWindowPoints(c, d, &a, 1);
      MapWindowPoints(c, d, &b, 1);
      if (a.x < 0 || a.y < 0 || b.x > dr.right || b.y > dr.bottom) cut.room_h = 0;
    }
  } else {
    return;
  }
  if (cut.need_w > cut.room_w || cut.need_h > cut.room_h) cuts->push_back(cut);
}

// Controls whose place and size are fixed for their window and that cannot
// hold their text even in the metrics of the faces the templates name (the
// figures are in the project's notes): their cuts are expected, and a
// control that comes to fit is a change to look at.
struct Fixed {
  UINT dialog;
  int id;
};
const Fixed kFixedCuts[] = {
    // The call status windows: 30 x 10 buttons, their face beside a text
    // that has 5 pixels.
    {5001, 2}, {5002, 2}, {5003, 2}, {5003, 202}, {5004, 2},
    // The voice viewer's 22 x 22 command buttons: the face fills them.
    {4870, 131}, {4870, 133}, {4870, 134}, {4870, 135}, {4870, 236}, {4870, 237}, {4870, 4}, {4870, 5},
    // The fax and data viewers: 30 x 30 buttons leave 10 pixels under the
    // face; "&Get VoiceMsgs" beside its face; the data viewer's "Voice".
    {4864, 228}, {4864, 135}, {4864, 134}, {4864, 4}, {4864, 5}, {4864, 23000},
    {4862, 228}, {4862, 135}, {4862, 134}, {4862, 4}, {4862, 5}, {4862, -1},
    // 45 x 18 "Cancel" of the two mailbox dialogs, 55 x 18 "&Password".
    {4808, 2}, {1033, 2}, {4828, 210},
};

bool fixed_cut(const Cut& c) {
  for (const Fixed& f : kFixedCuts)
    if (f.dialog == c.dialog && static_cast<short>(f.id) == static_cast<short>(c.id)) return true;
  return false;
}

TEST(KovlangLabels, EveryLabelOfEveryTemplateFitsItsControl) {
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  ASSERT_NE(lang, 0u);
  ASSERT_GT(LoadLibrary("KOVDLG.DLL"), 32u);
  std::vector<UINT> dialogs;
  ASSERT_TRUE(EnumResourceNames(lang, RT_DIALOG, collect, reinterpret_cast<LONG_PTR>(&dialogs)));
  ASSERT_GE(dialogs.size(), 80u);
  HWND host = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 640, 480, 0, 0, 0, nullptr);
  std::vector<Cut> cuts;
  for (UINT dlg : dialogs) {
    HWND d = CreateDialogParam(lang, MAKEINTRESOURCE(dlg), host, quiet, 0);
    ASSERT_NE(d, 0u) << "template " << dlg;
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) check_control(dlg, d, c, &cuts);
    DestroyWindow(d);
  }
  DestroyWindow(host);
  size_t expected = 0;
  for (const Cut& c : cuts) {
    if (fixed_cut(c)) ++expected;
    else ADD_FAILURE() << describe(c);
  }
  EXPECT_EQ(expected, std::size(kFixedCuts)) << "a control of a fixed size now holds its text: take it off the list";
  FreeLibrary(lang);
}

}  // namespace

namespace {

// Send Fax's redial buttons show the names of the last recipients (a slot
// with a name shows the name): a short name lies whole in the button.
TEST(KovlangLabels, RedialButtonsHoldAShortName) {
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  ASSERT_NE(lang, 0u);
  ASSERT_GT(LoadLibrary("KOVDLG.DLL"), 32u);
  HWND host = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 640, 480, 0, 0, 0, nullptr);
  HWND d = CreateDialogParam(lang, MAKEINTRESOURCE(2020), host, quiet, 0);
  ASSERT_NE(d, 0u);
  std::vector<Cut> cuts;
  for (int id = 161; id <= 165; ++id) {
    HWND b = GetDlgItem(d, id);
    ASSERT_NE(b, 0u) << id;
    for (const char* name : {"Bob", "Alice"}) {
      SetWindowText(b, name);
      check_control(2020, d, b, &cuts);
    }
  }
  for (const Cut& c : cuts) ADD_FAILURE() << describe(c);
  DestroyWindow(d);
  DestroyWindow(host);
  FreeLibrary(lang);
}

}  // namespace
