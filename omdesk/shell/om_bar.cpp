// The button bar (class <program>:ACTION): nine icon buttons drawn from a
// kept off-screen image, click feedback, the latched view group, and the
// metrics that give the main window its minimum size and the status area
// its height (used even while no bar window exists).
#include "ormbar.h"

#include "kovlib2.h"
#include "kovicon.h"
#include "kovut.h"
#include "kovux.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Keeps the bar as the raw bits of one bitmap in g_bar.image; painting only copies those bits to
// the screen. WM_CREATE runs ORM_initbuttons for sizes, icons, labels and positions, and WM_SIZE
// runs ORM_createbuttons, which draws the whole image from the button states. Later changes go
// through ORM_drawbutton, which loads the image, redraws one button and stores it again. A click
// is tracked from press to release in g_bar and ends as a WM_COMMAND to the main window, while
// WM_USER latches a button within its group. The size functions work without a bar window, but
// ORM_getminheight depends on barH and faxHeight having been set first.
struct ButtonDef {
  WORD command;
  UINT label;
  const char* up;
  const char* second;
  // Index into Bar::latched, or -1 for a button that springs back and is never latched by
  // on_group.
  SHORT group;
};

// The command ids are those of the command chain's button table.
const ButtonDef kButtons[ORM_BUTTONS] = {
    {1001, 280, "VoiceMsg", "xVoiceMsg", 0}, {606, 281, "FaxMsg", "xFaxMsg", 0},
    {1022, 282, "DataMsg", "xDataMsg", 0},   {1052, 283, "Receive", "xReceive", -1},
    {588, 284, "Send", "xSend", -1},         {1030, 289, "Dialer", "xDialer", -1},
    {1019, 286, "Comm", "xComm", -1},        {1213, 287, "Setup", "xSetup", -1},
    {661, 288, "Help", "xHelp", -1}};

// Size of the latched table; a group number in kButtons must stay below it, because on_group
// indexes with it after checking only for negative values.
constexpr SHORT kGroups = 20;

struct Bar {
  HICON up[ORM_BUTTONS], second[ORM_BUTTONS];
  ORMBUTTON button[ORM_BUTTONS];
  // cellW and cellH include the 2 pixels by which a cell exceeds its drawn button. This barH is
  // written by each ORM_getbuttonsize call, while the global barH takes it over only in
  // ORM_initbuttons.
  SHORT cellW, cellH, barH, color;
  // One gap before the first button and one after each of the nine, so ORM_BUTTONS + 1 entries.
  SHORT gaps[10];
  // Bits in the screen's own bitmap format, readable only together with imageW and imageH. Empty
  // means nothing has been drawn yet, and ORM_drawbutton then does nothing.
  std::vector<unsigned char> image;
  SHORT imageW, imageH;
  // Nonzero while a click is in progress; it blocks a second press and turns on the tracking in
  // WM_MOUSEMOVE.
  WORD clickCommand;
  // downIndex stays on the pressed button for the whole click, curIndex is the working copy for
  // mouse moves, and savedStatus is the status to restore at the end.
  SHORT downIndex, curIndex, savedStatus;
  // The button held down in each group, or -1 for none.
  SHORT latched[kGroups];
  HBRUSH lcdBrush;
  HBITMAP lcd;
};

Bar g_bar;

// Gives -1 for an index out of range as well, so on_group can take an unchecked message parameter.
SHORT group_of(SHORT index) { return index >= 0 && index < ORM_BUTTONS ? kButtons[index].group : -1; }

int frame_x() { return GetSystemMetrics(SM_CXBORDER) + GetSystemMetrics(SM_CXFRAME); }

// The default cell size of the preference NO ICON TEXT.
void default_cell(SHORT* w, SHORT* h) {
  *w = 60;
  *h = ORM_prefs.noIconText ? 36 : 56;
}

int logpixelsx() {
  HDC dc = GetDC(0);
  int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(0, dc);
  return dpi;
}

// Fills the draw record of one button and draws it into dc.
ULERROR draw_into(HDC dc, SHORT index, SHORT state) {
  ORMBUTTON& b = g_bar.button[index];
  DRAWITEMSTRUCT item = {};
  item.CtlType = ODT_BUTTON;
  item.itemAction = ODA_DRAWENTIRE;
  item.hDC = dc;
  item.rcItem = RECT{b.x, b.y, b.x + b.cx, b.y + b.cy};
  // States are 0 disabled, 1 up, 2 pressed and 3 latched. Up and latched both pass 0 here; the
  // latched look comes from the fields set further down.
  item.itemState = state == 0 ? ODS_DISABLED : state == 2 ? ODS_SELECTED : 0;
  UXBUTTON ux = {};
  ux.item = &item;
  ux.text = ORM_prefs.noIconText ? "" : b.label;
  ux.face = ux.highlight = ux.shadow = static_cast<COLORREF>(-1);
  ux.icon = g_bar.up[index];
  ux.disabledicon = g_bar.second[index];
  ux.border = 1;
  ux.font = ORM.hFontStatus;
  if (state == 3) {
    ux.kind = 2;
    // A COLORREF is laid out as 0x00bbggrr, so this is cyan: blue and green full, red zero.
    ux.face = 0x00FFFF00;
    ux.brush = g_bar.lcdBrush;
  }
  return UX_drawbutton(&ux);
}

// A memory DC holding a bitmap of the bar's size; 13072 when none.
struct Canvas {
  HDC dc = 0;
  HBITMAP bmp = 0;
  HGDIOBJ old = 0;
  // On failure the destructor still frees what was created, so callers can simply return. The
  // screen DC is released before the result is tested so that both outcomes give it back.
  ULERROR open(HWND bar, int w, int h) {
    HDC screen = GetDC(bar);
    dc = CreateCompatibleDC(screen);
    // An empty client area still gets a 1 by 1 bitmap, so a bar of zero size does not count as a
    // failure.
    bmp = dc ? CreateCompatibleBitmap(screen, w > 0 ? w : 1, h > 0 ? h : 1) : 0;
    ReleaseDC(bar, screen);
    if (!bmp) return ORMERR_NOBITMAP;
    old = SelectObject(dc, bmp);
    return 0;
  }
  // Copies the canvas back into g_bar.image. The size comes from the bitmap itself: 600 by 64
  // pixels at 32 bits and one plane is 1 * 64 * 2400 = 153600 bytes.
  void keep() {
    BITMAP bm = {};
    GetObject(bmp, sizeof bm, &bm);
    g_bar.image.assign(static_cast<size_t>(bm.bmPlanes) * bm.bmHeight * bm.bmWidthBytes, 0);
    GetBitmapBits(bmp, static_cast<LONG>(g_bar.image.size()), g_bar.image.data());
    g_bar.imageW = static_cast<SHORT>(bm.bmWidth);
    g_bar.imageH = static_cast<SHORT>(bm.bmHeight);
  }
  ~Canvas() {
    // The bitmap has to be selected out first, since GDI does not delete a bitmap that is still
    // selected into a DC.
    if (dc && old) SelectObject(dc, old);
    if (bmp) DeleteObject(bmp);
    if (dc) DeleteDC(dc);
  }
};

// Ends the click in a fixed order: capture and busy mark, status text, click state, the button's
// look, and the command last.
void end_click(HULINFO ctx, LPARAM pos) {
  ReleaseCapture();
  L2_setbusy(ctx, 6, 0);
  if (!g_bar.clickCommand) return;
  ORM_setstatus(ctx, g_bar.savedStatus);
  SHORT down = g_bar.downIndex;
  // The command is sent only if the release lies over the button that was pressed. With the mouse
  // captured the position can be left of or above the bar, so the words are taken as signed:
  // 0xFFFB is -5, not 65531.
  bool over = down >= 0 && ORM_hittest(ctx, static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos))) == down;
  WORD command = g_bar.clickCommand;
  // Cleared before the command goes out, because SendMessage returns only when the main window has
  // handled it, and messages reaching the bar meanwhile must find no click in progress.
  g_bar.clickCommand = 0;
  g_bar.downIndex = g_bar.curIndex = -1;
  // A pressed button goes back up; a view button is latched by its view.
  if (down >= 0 && g_bar.button[down].state == 2) {
    g_bar.button[down].state = 1;
    ORM_drawbutton(ctx, down, 1);
  }
  if (over) SendMessage(ORM.hWndMain, WM_COMMAND, command, 0);
}

void on_lbuttondown(HULINFO ctx, HWND hwnd, WPARAM keys, LPARAM pos) {
  UL_errdebug(ctx, "Got WM_LBUTTONDOWN");
  if (OM_busy) return;
  if (g_bar.clickCommand) return;
  // With -1 ORM_buttonhit treats this as a new press and sets the button to state 2. It leaves -1
  // for a miss and for a disabled or latched button, which is answered with the beep.
  g_bar.downIndex = -1;
  ORM_buttonhit(ctx, &g_bar.downIndex, keys, pos);
  if (g_bar.downIndex < 0) {
    ORM_beep();
    return;
  }
  UL_errdebugint(ctx, "  button state=", g_bar.button[g_bar.downIndex].state);
  L2_setbusy(ctx, 6, 1);
  // Capture makes the moves and the release arrive here even outside the bar; without it a release
  // elsewhere would leave clickCommand set and block further presses.
  SetCapture(hwnd);
  g_bar.clickCommand = kButtons[g_bar.downIndex].command;
  UL_errdebugint(ctx, "   buttonaction=", g_bar.clickCommand);
  // The command id doubles as the status number shown while the button is held.
  g_bar.savedStatus = ORM_setstatus(ctx, static_cast<SHORT>(g_bar.clickCommand));
}

// Latches a button when release is 0 and frees the group otherwise. With button 0 latched, index 2
// and release 0 put button 0 up and button 2 into state 3; index 2 with release 1 only puts button
// 0 up, since the group counts and not the index.
void on_group(HULINFO ctx, SHORT index, LPARAM release) {
  SHORT group = group_of(index);
  if (group < 0) return;
  SHORT& latched = g_bar.latched[group];
  UL_errdebugint(ctx, "last on button id=", latched);
  // Latching the same button again would only redraw it up and down.
  if (latched == index && release == 0) return;
  if (latched >= 0) {
    UL_errdebugint(ctx, "off button id=", latched);
    g_bar.button[latched].state = 1;
    ORM_drawbutton(ctx, latched, 1);
    latched = -1;
  }
  if (release == 0) {
    UL_errdebugint(ctx, "on button id=", index);
    latched = index;
    g_bar.button[index].state = 3;
    ORM_drawbutton(ctx, index, 3);
  }
}

void on_paint(HWND hwnd) {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint run even when nothing is drawn, since otherwise the area stays invalid
  // and WM_PAINT keeps coming.
  HDC dc = BeginPaint(hwnd, &ps);
  if (ORM.hWndMain && IsWindowVisible(ORM.hWndMain) && !IsIconic(ORM.hWndMain)) {
    HDC mem = CreateCompatibleDC(dc);
    // Must have the stored image's size, because SetBitmapBits copies the bits without any layout
    // of their own.
    HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, g_bar.imageW, g_bar.imageH) : 0;
    if (bmp && !g_bar.image.empty()) {
      SetBitmapBits(bmp, static_cast<DWORD>(g_bar.image.size()), g_bar.image.data());
      HGDIOBJ old = SelectObject(mem, bmp);
      BitBlt(dc, 0, 0, g_bar.imageW, g_bar.imageH, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
    } else {
      ORM_beep();
    }
    if (bmp) DeleteObject(bmp);
    if (mem) DeleteDC(mem);
  }
  EndPaint(hwnd, &ps);
  UX_drawwindowborder(hwnd);
}

void on_destroy(HULINFO ctx) {
  UL_errdebug(ctx, "Got WM_DESTROY");
  g_bar.image.clear();
  for (int i = 0; i < ORM_BUTTONS; ++i) {
    if (g_bar.up[i]) DestroyIcon(g_bar.up[i]);
    if (g_bar.second[i]) DestroyIcon(g_bar.second[i]);
    // ORM_initbuttons loads an icon only where the handle is 0, so clearing them lets a bar
    // created later load its own.
    g_bar.up[i] = g_bar.second[i] = 0;
  }
  if (g_bar.lcdBrush) DeleteObject(g_bar.lcdBrush);
  if (g_bar.lcd) DeleteObject(g_bar.lcd);
  g_bar.lcdBrush = 0;
  g_bar.lcd = 0;
  ORM.hWndAction = 0;
  // Takes the bar out of ORM_getminheight's sum.
  barH = 0;
  // Only the main window's end ends the message loop: a bar closed alone
  // (any program of the installation can close it) would otherwise end the
  // loop with the main window, the line and a running call still open and
  // none of the close's checks made; and at the main window's end its quit
  // would be a second one, waiting to end the first box of the shutdown.
}

}  // namespace

SHORT barX = 0, barY = 0, barW = 0;
SHORT barH = 0;

void ORM_gaptable(int dpi, SHORT gaps[10]) {
  static const SHORT low[10] = {2, 0, 0, 2, 0, 2, 2, 2, 2, 2};
  static const SHORT high[10] = {2, 1, 1, 3, 1, 3, 3, 3, 3, 2};
  // At 96 dpi the low row applies, with gaps adding up to 14 pixels; at 120 dpi the high row,
  // adding up to 22.
  std::memcpy(gaps, dpi > 100 ? high : low, sizeof low);
}

ULERROR ORM_buttonresethook(HULINFO, LPARAM) { return 0; }

// Takes the wanted cell size in width and height and returns the one to use. It is scaled by the
// system font, never below the wanted size, and a value in the ini file overrides it. On an error
// both values and g_bar.barH stay as they were.
ULERROR ORM_getbuttonsize(HULINFO ctx, SHORT* width, SHORT* height) {
  LOGFONT lf = {};
  GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  int fw = lf.lfWidth;
  // With a font width of 10, a wanted 60 by 56 gives 10 * 60 / 8 = 75, plus 2 is 77, and a height
  // of 10 * 56 * 2 / 15 = 74. With width 7 both results fall below the wanted size, so 62 by 56 is
  // used.
  int w = fw * *width / 8;
  if (w < *width) w = *width;
  w += 2;
  int h = static_cast<int>(static_cast<unsigned>(fw) * static_cast<unsigned>(*height) * 2u / 15u);
  if (h < *height) h = *height;
  UL_errdebug(ctx, "ORM_getbuttonsize called");
  UL_errdebugint(ctx, "Buttton height=", h);
  UL_errdebugint(ctx, "Button width=", w);
  char ini[MAX_PATH] = {}, section[UL_INIVALUESIZE] = {};
  char kw[UL_INIVALUESIZE] = {}, kh[UL_INIVALUESIZE] = {};
  ULERROR rc = UL_getpathname(ctx, ini, ULPATH_INI);
  if (!rc) rc = UL_getpathname(ctx, section, ULPATH_MODULE);
  if (!rc) rc = UL_loadmessage(ctx, kw, "KOVLANG", 421);
  if (!rc) rc = UL_loadmessage(ctx, kh, "KOVLANG", 422);
  if (rc) return rc;
  *width = static_cast<SHORT>(GetPrivateProfileInt(section, kw, w, ini));
  *height = static_cast<SHORT>(GetPrivateProfileInt(section, kh, h, ini));
  // The 5 extra pixels give ORM_initbuttons a vertical offset of 5 / 2 = 2.
  g_bar.barH = static_cast<SHORT>(*height + 5);
  if (OM_global.DEBUG > 1) {
    UL_errdebugint(ctx, "button dx=", *width);
    UL_errdebugint(ctx, "button dy=", *height);
  }
  return 0;
}

SHORT ORM_getbarwidth(HULINFO ctx) {
  SHORT w, h;
  default_cell(&w, &h);
  if (ORM_getbuttonsize(ctx, &w, &h)) default_cell(&w, &h);
  UL_errdebug(ctx, "AFter ORM_getbuttonsize");
  UL_errdebugint(ctx, "Button width=", w);
  SHORT gaps[10];
  ORM_gaptable(logpixelsx(), gaps);
  int sum = gaps[0];
  // Must follow the same steps as the x positions in ORM_initbuttons. With a cell width of 62 and
  // the low gaps it is 14 + 9 * 61 = 563, before the frame is added.
  for (int i = 0; i < ORM_BUTTONS; ++i) sum += gaps[i + 1] + (w - 2) + 1;
  return static_cast<SHORT>(sum + 2 * frame_x());
}

SHORT ORM_getminwidth(HULINFO ctx) {
  SHORT bar = ORM_getbarwidth(ctx);
  UL_errdebugint(ctx, "dxmin=", bar);
  // The frame is added here on top of the allowance already contained in ORM_getbarwidth.
  SHORT w = static_cast<SHORT>(bar + 2 * (GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXBORDER)));
  UL_errdebugint(ctx, "new dxmin=", w);
  return w;
}

SHORT ORM_getminheight(HULINFO) {
  // barH is 0 until ORM_initbuttons has run and again after the bar is destroyed; faxHeight comes
  // from ORM_setstatefont. The sum is only as current as these two.
  return static_cast<SHORT>(barH + 2 * (GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYBORDER)) +
                            faxHeight + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));
}

ULERROR ORM_createfont(HULINFO ctx, SHORT height, SHORT width, HFONT* font) {
  return UT_createfont(ctx, "", height, width, 100, 0, font);
}

ULERROR ORM_drawborder(HWND window, HDC dc, const RECT* rect) { return UX_drawborder(window, dc, rect, 1, 0); }

SHORT ORM_getstateheight(HULINFO ctx, HWND window) {
  HDC dc = GetDC(window);
  HGDIOBJ old = ORM.hFontStatus ? SelectObject(dc, ORM.hFontStatus) : 0;
  TEXTMETRIC tm = {};
  GetTextMetrics(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(window, dc);
  // With a frame of 4, a border of 1, no leading and a font height of 16 this is (4 + 2) * 2 + 16
  // = 28.
  int h = (GetSystemMetrics(SM_CYFRAME) + 2 * ORM.borderY + tm.tmExternalLeading) * 2 + tm.tmHeight;
  UL_errdebugint(ctx, "tmHeight=", tm.tmHeight);
  UL_errdebugint(ctx, "*xborder=", ORM.borderX);
  UL_errdebugint(ctx, "*yborder=", ORM.borderY);
  UL_errdebugint(ctx, "xstatemargin=", GetSystemMetrics(SM_CXFRAME));
  UL_errdebugint(ctx, "ystatemargin=", h);
  return static_cast<SHORT>(h);
}

ULERROR ORM_setstatefont(HULINFO ctx) {
  if (ORM.hWndStatus && ORM.hFontStatus)
    SendMessage(ORM.hWndStatus, WM_SETFONT, static_cast<WPARAM>(ORM.hFontStatus), 0);
  faxHeight = ORM_getstateheight(ctx, ORM.hWndStatus ? ORM.hWndStatus : ORM.hWndMain);
  // The counts and the received status are drawn in the text control's own
  // font, inside its window frame (the frame size and the control's border
  // of 1 on each side), and the received status takes two lines where the
  // window is narrow: the area holds both lines.
  if (HWND text = ORM.hWndRecv ? ORM.hWndRecv : ORM.hWndMain) {
    HDC dc = GetDC(text);
    // A null answer means the control uses the system font, which a fresh DC already has selected.
    HGDIOBJ font = static_cast<HGDIOBJ>(SendMessage(text, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : 0;
    TEXTMETRIC tm = {};
    GetTextMetrics(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(text, dc);
    const int frame = ORM.hWndRecv ? GetSystemMetrics(SM_CYFRAME) + 1 : 0;
    // With a font height of 16, a frame of 4 + 1 and a border of 1 this is 32 + 12 = 44, which
    // replaces the 28 of the one-line example in ORM_getstateheight.
    const int two = 2 * (tm.tmHeight + tm.tmExternalLeading) + 2 * (frame + ORM.borderY);
    if (two > faxHeight) faxHeight = static_cast<SHORT>(two);
  }
  return 0;
}

SHORT ORM_hittest(HULINFO ctx, SHORT x, SHORT y) {
  UL_errdebugint(ctx, "mouse hit x=", x);
  UL_errdebugint(ctx, "mouse hit y=", y);
  SHORT id = -1;
  for (SHORT i = 0; i < ORM_BUTTONS && id < 0; ++i) {
    const ORMBUTTON& b = g_bar.button[i];
    // Tests the cell, not the smaller drawn button. Where the gap is 0 neighbouring cells share a
    // pixel and the lower index wins: with cells of 62, button 0 covers x 2 to 63 and button 1
    // starts at 63.
    if (x >= b.x && x < b.x + g_bar.cellW && y >= b.y && y < b.y + g_bar.cellH) id = i;
  }
  UL_errdebugint(ctx, "     id=", id);
  return id;
}

// Also runs on WM_USER + 1 for an existing bar. It sets every button to state 1 and forgets the
// latched ones but draws nothing; the image follows with the next ORM_createbuttons.
ULERROR ORM_initbuttons(HULINFO ctx) {
  HDC dc = GetDC(ORM.hWndAction);
  int planes = GetDeviceCaps(dc, PLANES), bits = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(ORM.hWndAction, dc);
  // 0 only for a display with one plane and one bit per pixel, where the bar background becomes
  // white instead of light gray.
  g_bar.color = planes < 2 && bits < 2 ? 0 : 1;
  if (OM_global.DEBUG) {
    UL_errdebugint(ctx, " # planes=", planes);
    UL_errdebugint(ctx, " # bits/pixel=", bits);
    UL_errdebugint(ctx, " colorbrush=", g_bar.color);
  }
  SHORT w, h;
  default_cell(&w, &h);
  ULERROR rc = ORM_getbuttonsize(ctx, &w, &h);
  if (rc) return rc;
  g_bar.cellW = w;
  g_bar.cellH = h;
  barH = g_bar.barH;
  ORM_gaptable(logpixelsx(), g_bar.gaps);
  SHORT yoff = static_cast<SHORT>((g_bar.barH - h) / 2 > 0 ? (g_bar.barH - h) / 2 : 0);
  UL_errdebugint(ctx, " yoffset=", yoff);
  UL_errdebugint(ctx, " borderdy=", ORM.borderY);
  UL_errdebugint(ctx, " action bar dx=", w);
  UL_errdebugint(ctx, " action bar dy=", g_bar.barH);
  if (!g_bar.lcd) g_bar.lcd = IL_LoadBitmap("LCD");
  if (g_bar.lcd && !g_bar.lcdBrush) g_bar.lcdBrush = CreatePatternBrush(g_bar.lcd);
  SHORT x = g_bar.gaps[0];
  for (SHORT i = 0; i < ORM_BUTTONS; ++i) {
    ORMBUTTON& b = g_bar.button[i];
    if (!g_bar.up[i]) g_bar.up[i] = LoadIcon(ORM.hInstance, kButtons[i].up);
    if (!g_bar.second[i]) g_bar.second[i] = LoadIcon(ORM.hInstance, kButtons[i].second);
    b.label[0] = 0;
    char text[UL_INIVALUESIZE] = {};
    if (UL_loadmessage(ctx, text, "KOVLANG", kButtons[i].label) == 0) {
      // Labels longer than 19 characters are cut; a text that cannot be loaded leaves the label
      // empty.
      std::snprintf(b.label, sizeof b.label, "%.19s", text);
    }
    b.state = 1;
    b.x = x;
    b.y = yoff;
    b.cx = static_cast<SHORT>(w - 2);
    b.cy = static_cast<SHORT>(h - 2);
    b.command = kButtons[i].command;
    x = static_cast<SHORT>(x + g_bar.gaps[i + 1] + b.cx + 1);
    if (OM_global.DEBUG > 2) {
      UL_errdebugint(ctx, "creating button ", i);
      UL_errdebugint(ctx, " x=", b.x);
    }
  }
  for (SHORT& l : g_bar.latched) l = -1;
  ORM_buttonresethook(ctx, 0);
  UL_errdebug(ctx, "After creating buttons");
  return 0;
}

// Draws the image anew at the present client size. It needs the positions and icons of
// ORM_initbuttons, and on failure the former image stays in place.
ULERROR ORM_createbuttons(HULINFO ctx) {
  UL_errdebug(ctx, "ORM_createbuttons called");
  UL_errdebugint(ctx, "buttondx=", g_bar.cellW);
  UL_errdebugint(ctx, "buttondy=", g_bar.cellH);
  RECT c = {};
  GetClientRect(ORM.hWndAction, &c);
  Canvas canvas;
  ULERROR rc = canvas.open(ORM.hWndAction, c.right, c.bottom);
  if (rc) {
    UL_errdebugint(ctx, "ORM_createbuttons", rc);
    return rc;
  }
  FillRect(canvas.dc, &c, static_cast<HBRUSH>(GetStockObject(g_bar.color ? LTGRAY_BRUSH : WHITE_BRUSH)));
  // The icons sit in the middle of the cells, which are a little larger
  // than the drawn buttons.
  UL_errdebugint(ctx, " buttondx=", g_bar.cellW);
  UL_errdebugint(ctx, " buttondy=", g_bar.cellH);
  UL_errdebugint(ctx, " icon x=", (g_bar.cellW - g_bar.button[0].cx) / 2);
  UL_errdebugint(ctx, " icon y=", (g_bar.cellH - g_bar.button[0].cy) / 2);
  for (SHORT i = 0; i < ORM_BUTTONS; ++i) draw_into(canvas.dc, i, g_bar.button[i].state);
  canvas.keep();
  InvalidateRect(ORM.hWndAction, nullptr, FALSE);
  UL_errdebug(ctx, "  Done creating bitmap");
  return 0;
}

// Draws the given state without storing it in the button; callers that want it to last set
// button[].state themselves. ORM_buttonhit relies on this to show a pressed button as up while the
// mouse is off it.
ULERROR ORM_drawbutton(HULINFO ctx, SHORT index, SHORT state) {
  if (index < 0 || index >= ORM_BUTTONS || g_bar.image.empty()) return 0;
  Canvas canvas;
  ULERROR rc = canvas.open(ORM.hWndAction, g_bar.imageW, g_bar.imageH);
  if (rc) {
    UL_errdebugint(ctx, "ORM_drawbutton", rc);
    return rc;
  }
  SetBitmapBits(canvas.bmp, static_cast<DWORD>(g_bar.image.size()), g_bar.image.data());
  draw_into(canvas.dc, index, state);
  canvas.keep();
  InvalidateRect(ORM.hWndAction, nullptr, FALSE);
  // Paints at once, so that the press is seen before the command starts its work.
  UpdateWindow(ORM.hWndAction);
  return 0;
}

// On entry current is -1 for a new press or the pressed button while tracking; on return it is the
// button under the mouse or -1. Press button 3: state 2, drawn down. Move to button 4: 3 is drawn
// up but keeps state 2. Move back: 3 is drawn down again. Without the left button current is left
// untouched.
ULERROR ORM_buttonhit(HULINFO ctx, SHORT* current, WPARAM keys, LPARAM pos) {
  if (!(keys & MK_LBUTTON)) return 0;
  UL_errdebugint(ctx, "ORM_buttonhit button=", *current);
  SHORT prev = *current;
  SHORT hit = ORM_hittest(ctx, static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos)));
  *current = -1;
  bool usable = hit >= 0 && g_bar.button[hit].state != 0 && g_bar.button[hit].state != 3;
  if ((prev == -1 || prev == hit) && usable) {
    if (prev == -1) g_bar.button[hit].state = 2;
    UL_errdebugint(ctx, "    button state=", g_bar.button[hit].state);
    ORM_drawbutton(ctx, hit, g_bar.button[hit].state);
    *current = hit;
  } else if (prev >= 0 && prev != hit) {
    ORM_drawbutton(ctx, prev, 1);
  }
  return 0;
}

// The pointer leads into g_bar itself, so its contents change with each new layout; the caller
// must not free it.
const ORMBUTTON* ORM_barbutton(SHORT index) {
  return index >= 0 && index < ORM_BUTTONS ? &g_bar.button[index] : nullptr;
}

LRESULT ORM_actionwndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = ORM.ulinfo;
  switch (msg) {
    case WM_CREATE:
      // Set before ORM_initbuttons, which takes a DC of this window.
      ORM.hWndAction = hwnd;
      g_bar.clickCommand = 0;
      g_bar.downIndex = g_bar.curIndex = -1;
      // An answer of -1 to WM_CREATE makes Windows give up creating the window.
      if (ORM_initbuttons(ctx)) return -1;
      return 0;
    case WM_USER: on_group(ctx, static_cast<SHORT>(wp), lp); return 0;
    case WM_USER + 1: ORM_initbuttons(ctx); return 0;
    case WM_SIZE: ORM_createbuttons(ctx); return 0;
    case WM_COMMAND:
      if (LOWORD(wp) != ORM_ABRESET) break;
      UL_errdebug(ctx, "Got ORM_ABRESET");
      ORM_buttonresethook(ctx, lp);
      ORM_createbuttons(ctx);
      if (lp) {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
      }
      return 0;
    case WM_PAINT: on_paint(hwnd); return 0;
    case WM_LBUTTONDOWN: on_lbuttondown(ctx, hwnd, wp, lp); return 0;
    case WM_MOUSEMOVE:
      if (g_bar.clickCommand) {
        // Starts each move from the pressed button again, since ORM_buttonhit leaves -1 in
        // curIndex once the mouse is off it, and a later return would then look like a new press.
        g_bar.curIndex = g_bar.downIndex;
        ORM_buttonhit(ctx, &g_bar.curIndex, wp, lp);
      }
      return 0;
    case WM_LBUTTONUP:
      UL_errdebug(ctx, "Got WM_LBUTTONUP");
      UL_errdebugint(ctx, " buttonaction=", g_bar.clickCommand);
      UL_errdebugint(ctx, " lastbutton=", g_bar.downIndex);
      UL_errdebugint(ctx, " lastid=", g_bar.savedStatus);
      end_click(ctx, lp);
      return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: on_destroy(ctx); return 0;
    default: break;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

void ORM_setbuttonstate(SHORT index, SHORT state) {
  // Only stores the state; it shows when ORM_createbuttons next draws the bar, for example on
  // ORM_ABRESET.
  if (index >= 0 && index < ORM_BUTTONS) g_bar.button[index].state = state;
}
