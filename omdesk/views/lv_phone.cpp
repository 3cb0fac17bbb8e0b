// The phone panel (template 20001): OMDESK's compact front end. Two LED
// counters (voice and fax messages of the mailbox filter), the date and
// time, and eight buttons: the voice and fax viewers, setup, the fax queue,
// send fax, the phone book, help and exit. While it shows, the main window
// stays minimised; closing the panel ends the program.
#include "lvviews.h"

#include "kovapp.h"
#include "kovdlg.h"
#include "kovicon.h"
#include "kovlib2.h"
#include "kovsf.h"
#include "kovut.h"
#include "kovux.h"
#include "lbsetup.h"
#include "omabout.h"
#include "omsupport.h"
#include "ormshell.h"
#include "vpcallhooks.h"
#include "vpdispatch.h"
#include "cmsession.h"
#include "kovlang_ids.h"

#include <cstdio>
#include <cstring>
#include <string>

// Keeps the panel's work from overlapping: while it is set, ticks return at once and button
// commands are dropped. WM_INITDIALOG runs LV_spinit, then WM_TIMER drives the clock and the
// counts and WM_COMMAND the buttons, all on the one Panel g. A step that fails returns its code to
// WN_lvomdesk, which passes it to panel_error, and there the flag is cleared again. An open viewer
// holds the flag until its UXN_DLGCLOSE message arrives.
SHORT LV_spbusy = 0;
// Set by LV_spquit and read when the panel is destroyed: with it set the main window is not shown
// again before the close.
SHORT LV_closeonexit = 0;

namespace {

constexpr UINT kTemplate = IDD_DESKPHONE;
constexpr UINT_PTR kTick = 1013;
constexpr WORD kStrip = 70, kDate = 577, kTime = 578, kDisplay = 500, kVoiceUnits = 534, kFaxUnits = 537,
               kVoice = 23000, kFax = 23001, kSetup = 23002, kQueue = 23003, kSend = 23004, kBook = 23005,
               kPhoneHelp = 4, kExit = 23012, kVoiceToo = 531, kFaxToo = 532, kDataToo = 533;
constexpr DWORD kHelpContext = 1030;
constexpr WPARAM kDeactivate = 751;  // WM_USER to the main window: the panel went away

// The state of the one panel. LV_wndspeakerphone must set main and ctx before the window is
// created, and destroyed releases the brushes, fonts and saved bits and zeroes their handles, so
// that a later panel starts without stale ones.
struct Panel {
  SHORT open = 0;
  HWND window = 0;
  HWND main = 0;
  HULINFO ctx = 0;
  SHORT hidden = 0;
  // Until this is set, ticks do nothing and WM_SHOWWINDOW is ignored.
  SHORT ready = 0;
  SHORT ticking = 0;
  HWND viewer = 0;
  HBRUSH pattern = 0;
  HFONT buttonfont = 0, clockfont = 0;
  HGDIOBJ outside[2] = {0, 0};
  HANDLE savedbits = 0;
  DWORD savedsize = 0;
  DWORD savedparent = 0;  // the dialog parent before the panel (the folder viewer)
  char lastdate[40] = "";
  char number[31] = "";
  SHORT numbershown = 0;
  unsigned counted = 0;  // the tables' generation the LEDs show
};
Panel g;

// The buttons' colours: face, face while down, disabled text's highlight
// and the disabled text.
struct ButtonColours {
  WORD id;
  COLORREF slot[4];
};
constexpr ButtonColours kColours[] = {
    {kVoice, {0x806040, 0x806040, 0x808000, 0}}, {kFax, {0x806040, 0x806040, 0x808000, 0}},
    {kQueue, {0x806060, 0x806040, 0xC0C0C0, 0}}, {kSend, {0x806060, 0x806040, 0xC0C0C0, 0}},
    {kSetup, {0x806060, 0x806060, 0xC0C0C0, 0}}, {kBook, {0x806060, 0x806060, 0xC0C0C0, 0}},
    {kPhoneHelp, {0x806060, 0x806060, 0xC0C0C0, 0}},  {kExit, {0x806060, 0x806060, 0xC0C0C0, 0}},
};

// Gives 0 when the slot yields no window; LV_spquit falls back on this only when the panel was
// opened without a parent.
HWND mainwnd(HULINFO ctx) {
  DWORD w = 0;
  UL_gethandle(ctx, &w, ULSLOT_MAINWND);
  return static_cast<HWND>(w);
}

bool phone_playing() { return VP_devdata.localbusy != 0; }

// The ticking flag makes a second start harmless, which matters because both LV_spinit and
// showwindow call this. SetTimer returning 0 becomes LVERR_NOTIMER and leaves the flag clear, so a
// later call tries again.
ULERROR start_tick(HWND d) {
  if (g.ticking) return 0;
  if (!SetTimer(d, kTick, 1000, nullptr)) return LVERR_NOTIMER;
  g.ticking = 1;
  return 0;
}

// WM_CLOSE stops the tick and destroyed stops it once more; the flag turns the second call into
// nothing.
void stop_tick(HWND d) {
  if (!g.ticking) return;
  KillTimer(d, kTick);
  g.ticking = 0;
}

// The one error path of the panel: it stays open.
void panel_error(HULINFO ctx, HWND d, ULERROR rc) {
  UL_errmsg(ctx, "sp", rc);
  // An abort by the user is only logged, without beep or box, but the flags below are cleared for
  // it as well.
  if (rc != ULERR_USERABORT) {
    MessageBeep(0);
    // The box's loop runs the ticks of the panel and a viewer: they wait
    // until it is answered rather than each open a box over it.
    LV_spbusy = 1;
    LV_refreshing = 1;
    UT_errdisplay(ctx, rc);
  }
  // The failed step may have returned with its flags still set, as LV_spinit does with LV_spbusy.
  // Without this reset the panel would stay open but ignore its ticks and buttons.
  LV_refreshing = 0;
  LV_spbusy = 0;
  VP_phoneoffhook = 0;
  FX_busy = 0;
  LV_unlockviewbuffers(ctx);
  InvalidateRect(d, nullptr, TRUE);
}

// Sets up the controls in a fixed order: the shared brush and pen, the pattern, the fonts, then
// the messages that hand them to the controls. Any early return leaves LV_spbusy set and ready
// clear, and relies on panel_error to free the flag.
ULERROR LV_spinit(HULINFO ctx, HWND d) {
  LV_spbusy = 1;
  g.ready = 0;
  g.hidden = 0;
  // An empty last date differs from any real one, so the first clock update writes the date
  // control.
  g.lastdate[0] = 0;
  const WORD items[2] = {APP_PANELBRUSH, APP_PANELPEN};
  for (int i = 0; i < 2; ++i) {
    DWORD h = 0;
    if (WORD rc = APP_getdata(items[i], reinterpret_cast<char*>(&h), sizeof h)) return rc;
    g.outside[i] = static_cast<HGDIOBJ>(h);
  }
  // The pattern is optional: without the bitmap the strips get the stock white brush. The brush
  // keeps its own copy of the pattern, so the bitmap can be deleted at once.
  if (HBITMAP lcd = IL_LoadBitmap("LCD")) {
    g.pattern = CreatePatternBrush(lcd);
    DeleteObject(lcd);
  }
  if (ULERROR rc = LV_createspfonts(ctx, &g.buttonfont, &g.clockfont)) return rc;
  UX_centerwindow(ctx, d);
  const HBRUSH back = g.pattern ? g.pattern : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  for (WORD id : {kDate, kTime}) {
    SendDlgItemMessage(d, id, WM_SETFONT, static_cast<WPARAM>(g.clockfont), 0);
    SendDlgItemMessage(d, id, KOVTEXT_SETCOLOR, 0, 0x800000);
  }
  for (WORD id : {kStrip, kDate, kTime}) SendDlgItemMessage(d, id, KOVTEXT_SETBRUSH, static_cast<WPARAM>(back), 0);
  VP_devdata.localbusy = 0;
  // Ticks may arrive from here on, but phone_tick leaves them alone until ready is set at the end.
  if (ULERROR rc = start_tick(d)) return rc;
  SendDlgItemMessage(d, kDisplay, KOVTEXT_SETCOLOR, 0, 0xFFFFFF);
  SendDlgItemMessage(d, kDisplay, KOVTEXT_SETBKCOLOR, 0, 0x606000);
  for (const ButtonColours& b : kColours) {
    for (WPARAM slot = 0; slot < 4; ++slot) SendDlgItemMessage(d, b.id, ICONBUTTON_SETCOLOR, slot, b.slot[slot]);
    SendDlgItemMessage(d, b.id, ICONBUTTON_SETTEXTCOLOR, 0, 0xFFFFFF);
    SendDlgItemMessage(d, b.id, WM_SETFONT, static_cast<WPARAM>(g.buttonfont), 0);
  }
  // LV_spcount clears LV_spbusy on its way out, so for the rest of the setup it is ready, still 0,
  // that holds the ticks back.
  if (ULERROR rc = LV_spcount(ctx, d)) return rc;
  // While the panel is the front end the main window waits as an icon. Only
  // the opening puts it there: the user may bring it back at any time, and
  // no count of new messages takes it away again.
  if (OM_global.DEBUG < 1 && g.main && IsWindow(g.main)) ShowWindow(g.main, SW_MINIMIZE);
  SetFocus(GetDlgItem(d, kSend));
  // The old parent must be read before the panel takes the slot; destroyed puts it back.
  UL_gethandle(ctx, &g.savedparent, ULSLOT_DLGPARENT);
  UL_sethandle(ctx, static_cast<DWORD>(d), ULSLOT_DLGPARENT);
  LV_spbusy = 0;
  g.ready = 1;
  return 0;
}

// The one-second tick: the clock, then the counts when the tables changed
// (reloaded here, by a list, or a record removed).
ULERROR phone_tick(HULINFO ctx, HWND d) {
  if (!g.ready || LV_spbusy) return 0;
  // The clock stands still during local playing, and so do the reload and the counts below.
  if (!phone_playing()) LV_spshowclock(ctx, d);
  if (OM_global.DEBUG > 1) UL_errdebugint(ctx, "FX_busy=", FX_busy);
  if (LV_refreshing || phone_playing()) return 0;
  if (LV_recount) {
    // Cleared before the count, so a request raised while counting is kept for the next tick.
    LV_recount = 0;
    if (ULERROR rc = LV_spcount(ctx, d)) return rc;
  }
  LV_refreshing = 1;
  bool changed = false;
  ULERROR rc = LV_reloadchanged(ctx, &changed);
  // The test is on the generation and not on changed, because another list may have reloaded the
  // tables: if the LEDs show generation 7 and the tables are at 8, the count runs and stores 8 in
  // g.counted.
  if (!rc && g.counted != LV_tablegeneration) {
    LV_refreshing = 0;
    rc = LV_spcount(ctx, d);
  }
  if (!rc) rc = LV_spenablesendlog(ctx, d);
  LV_refreshing = 0;
  return rc;
}

// An action under the busy flag, the focus back on its button afterwards.
template <class F>
ULERROR busy_action(HWND d, WORD focus, F action) {
  LV_spbusy = 1;
  ULERROR rc = action();
  LV_spbusy = 0;
  // The focus goes back even when the action failed; the error box, if there is one, comes later
  // from panel_error.
  if (focus) SetFocus(GetDlgItem(d, focus));
  return rc;
}

// Keeps a single queue window: a live one is shown again and a new one is made only when the
// handle is empty or stale, which IsWindow finds out.
ULERROR show_queue(HULINFO ctx) {
  if (ORM.hDlgModeless && IsWindow(ORM.hDlgModeless)) {
    ShowWindow(ORM.hDlgModeless, SW_SHOW);
    return 0;
  }
  ULERROR rc = PD_wndqueue(ctx, &ORM.hDlgModeless);
  if (!rc && ORM.hDlgModeless) ShowWindow(ORM.hDlgModeless, SW_SHOW);
  return rc;
}

ULERROR phone_command(HULINFO ctx, HWND d, WORD id, LPARAM lp) {
  if (OM_global.DEBUG > 1) {
    UL_errdebuglongx(ctx, "sp wParam=", id);
    UL_errdebuglongx(ctx, "sp lParam=", static_cast<DWORD>(lp));
    UL_errdebugint(ctx, "LV_spbusy=", LV_spbusy);
    UL_errdebugint(ctx, "LV_playing=", VP_devdata.localbusy);
  }
  // While the panel is busy or a viewer is open every button is ignored, Help and Exit included.
  // The result 0 counts as handled, so no error is shown.
  if (LV_spbusy || (g.viewer && IsWindow(g.viewer))) return 0;
  // Help is answered before the playing test and so works during a play, while all the other
  // buttons wait for its end.
  if (id == kPhoneHelp) return UL_winhelp(ctx, d, kHelpContext);
  if (phone_playing()) return 0;
  switch (id) {
    case kVoice:
    case kVoiceToo:
    case kFax:
    case kFaxToo:
      return LV_spopenviewer(ctx, d, id);
    case kSetup:
      return busy_action(d, kSetup, [&] { return LB_wndsetup(ctx); });
    case kQueue:
      return show_queue(ctx);
    case kSend:
      return busy_action(d, kSend, [&] { return PD_wndsend(ctx, 3); });
    case kBook:
      return busy_action(d, kBook, [&] { return PD_phonemain(ctx, nullptr, 1); });
    case kExit:
    case IDCANCEL:
      return LV_spquit(ctx, d);
    default:
      return 0;
  }
}

void destroyed(HULINFO ctx, HWND d) {
  // The dialog parent the panel found (the folder viewer, which the folder
  // calls find there) comes back.
  const HWND before = static_cast<HWND>(g.savedparent);
  // The earlier parent may have been closed while the panel was up, so its handle goes back only
  // if it is still a window; otherwise the slot is emptied.
  UL_sethandle(ctx, before && IsWindow(before) ? g.savedparent : 0, ULSLOT_DLGPARENT);
  g.savedparent = 0;
  // Raised around the whole teardown and lowered again after it, a count rather than a flag, so
  // that a busy state set elsewhere survives.
  ++FX_busy;
  L2_setbusy(ctx, 0, 1);
  // Reached without LV_spquit, as when WM_CLOSE comes from elsewhere: the main window appears but
  // is disabled, since its own close follows below.
  if (!LV_closeonexit && g.main && IsWindow(g.main)) {
    ShowWindow(g.main, SW_SHOW);
    EnableWindow(g.main, FALSE);
  }
  SetCursor(LoadCursor(0, IDC_WAIT));
  CM_status.CM_nokeyabort = 1;
  if (LV_closeonexit) LV_sphoneclose(ctx);
  stop_tick(d);
  if (g.pattern) DeleteObject(g.pattern);
  for (HGDIOBJ& o : g.outside) {
    if (o) DeleteObject(o);
    o = 0;
  }
  if (g.buttonfont) DeleteObject(g.buttonfont);
  if (g.clockfont) DeleteObject(g.clockfont);
  if (g.savedbits) UL_free(g.savedbits);
  g.pattern = 0;
  g.buttonfont = g.clockfont = 0;
  g.savedbits = 0;
  g.open = 0;
  g.window = 0;
  // Cleared with g.open and g.window, so that LV_sppanel and users of LV_panelwindow no longer get
  // a dead handle.
  LV_panelwindow = 0;
  --FX_busy;
  L2_setbusy(ctx, 0, 0);
  // Closing the panel ends the program. The program's own main window keeps
  // the close pending while a call or the line's tick holds it off (the
  // panel may close inside the tick's message pump), so it is not lost.
  if (g.main && g.main == ORM.hWndMain) ORM_requestclose();
  else if (g.main) PostMessage(g.main, WM_CLOSE, 0, 0);
  SetCursor(LoadCursor(0, IDC_ARROW));
  CM_status.CM_nokeyabort = 0;
}

// Follows WM_SHOWWINDOW: hiding stops the tick, showing starts it again and counts at once, so the
// LEDs do not wait a second with old numbers. If the queue or a viewer is open, that window is
// shown instead and nothing is counted.
ULERROR showwindow(HULINFO ctx, HWND d, bool shown) {
  if (!g.ready) return 0;
  if (!shown) {
    stop_tick(d);
    g.hidden = 1;
    return 0;
  }
  if (ORM.hDlgModeless && IsWindow(ORM.hDlgModeless)) {
    ShowWindow(ORM.hDlgModeless, SW_SHOW);
    return 0;
  }
  if (g.viewer && IsWindow(g.viewer)) {
    ShowWindow(g.viewer, SW_SHOW);
    return 0;
  }
  if (ULERROR rc = start_tick(d)) return rc;
  ULERROR rc = LV_spcount(ctx, d);
  g.hidden = 0;
  return rc;
}

}  // namespace

// Scales both fonts from the system font's height: at 16 pixels the buttons get 16 * 7 / 8 = 14
// and the clock 16 * 9 / 8 = 18. If the second font fails, the first is already in the caller's
// variable and remains the caller's to delete.
ULERROR LV_createspfonts(HULINFO ctx, HFONT* buttonfont, HFONT* clockfont) {
  TEXTMETRICA tm{};
  HDC dc = GetDC(0);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  GetTextMetricsA(dc, &tm);
  // The old font goes back into the context before the release, as GDI expects of a borrowed
  // context.
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  const LONG h = tm.tmHeight;
  if (ULERROR rc = UX_createfont(ctx, "", static_cast<SHORT>(h * 7 / 8), 0, 600, 0, buttonfont)) return rc;
  return UX_createfont(ctx, "", static_cast<SHORT>(h * 9 / 8), 0, 600, 0, clockfont);
}

// The panel only counts: the index list, the displayed counts and the
// current message belong to the list that shows them, which may be open.
ULERROR LV_spcount(HULINFO ctx, HWND panel) {
  LV_lockviewbuffers(ctx);
  SHORT voice = 0, fax = 0, data = 0;
  LV_countfiltered(&voice, &fax, &data);
  // Taken under the same lock as the count, so that the stored generation belongs to the numbers
  // shown.
  g.counted = LV_tablegeneration;
  LV_showcount(panel, kVoiceUnits, voice);
  LV_showcount(panel, kFaxUnits, fax);
  UL_errdebugint(ctx, "sp LED voice=", voice);
  UL_errdebugint(ctx, "sp LED fax=", fax);
  // Counting also ends the busy state, so a caller that still needs LV_spbusy must set it again
  // afterwards.
  LV_spbusy = 0;
  LV_unlockviewbuffers(ctx);
  return 0;
}

ULERROR LV_spshowclock(HULINFO, HWND panel) {
  TMSTRUCT now{};
  UL_tmgetstruct(&now);
  char date[40] = "", time[20] = "";
  SHORT afternoon = 0;
  UL_tmstructtoa(date, time, &afternoon, 1, &now);
  // The date control is written only when the text changes, which spares it a repaint every
  // second.
  if (std::strcmp(date, g.lastdate) != 0) {
    std::snprintf(g.lastdate, sizeof g.lastdate, "%s", date);
    SetDlgItemTextA(panel, kDate, date);
  }
  // A leading zero is stepped over, so an hour of 09 shows as 9.
  SetDlgItemTextA(panel, kTime, time[0] == '0' ? time + 1 : time);
  return 0;
}

// The queue button is usable only while g_totalCount is at least 1; phone_tick calls this on the
// ticks that get as far as the reload, so the button follows the count.
ULERROR LV_spenablesendlog(HULINFO, HWND panel) {
  EnableWindow(GetDlgItem(panel, kQueue), g_totalCount >= 1);
  return 0;
}

ULERROR LV_spplaceviewer(HULINFO, HWND panel, HWND viewer, int x, int y) {
  RECT v{};
  GetWindowRect(viewer, &v);
  const int w = v.right - v.left, h = v.bottom - v.top;
  // The position 0,0 stands for centring over the panel, so it cannot be asked for as a real
  // place. With a panel from 100 to 500 and a viewer 300 wide, x is 100 + (400 - 300) / 2 = 150; a
  // viewer wider than the panel starts left of it.
  if (x == 0 && y == 0) {
    RECT p{};
    GetWindowRect(panel, &p);
    x = p.left + ((p.right - p.left) - w) / 2;
    y = p.top + ((p.bottom - p.top) - h) / 2;
  }
  MoveWindow(viewer, x, y, w, h, TRUE);
  return 1;
}

// Opens a viewer with the panel as dialog parent for just that call. On success LV_spbusy stays
// set on purpose, and the viewer's UXN_DLGCLOSE clears it through LV_spviewerclosed; on failure
// panel_error does.
ULERROR LV_spopenviewer(HULINFO ctx, HWND panel, WORD id) {
  LV_spbusy = 1;
  DWORD saved = 0;
  UL_gethandle(ctx, &saved, ULSLOT_DLGPARENT);
  UL_sethandle(ctx, static_cast<DWORD>(panel), ULSLOT_DLGPARENT);
  SHORT filter = 0, zero = 0;
  HWND viewer = 0;
  ULERROR rc = 0;
  if (id == kVoice || id == kVoiceToo) rc = LV_wndviewvoice(ctx, panel, &filter, &zero, &viewer);
  else if (id == kFax || id == kFaxToo) rc = LV_wndviewfax(ctx, panel, &filter, &zero, &viewer);
  else if (id == kDataToo) rc = LV_wndviewdata(ctx, panel, &filter, &zero, &viewer);
  // Restored before the error test, so a failed viewer does not leave the panel in the slot.
  UL_sethandle(ctx, saved, ULSLOT_DLGPARENT);
  if (rc) return rc;
  g.viewer = viewer;
  UX_dlgopen(ctx, viewer, 1);
  LV_spplaceviewer(ctx, panel, viewer, 0, 0);
  ShowWindow(viewer, SW_SHOW);
  SetFocus(GetDlgItem(panel, kVoice));
  return 0;
}

ULERROR LV_spviewerclosed(HULINFO, SHORT) {
  LV_spbusy = 0;
  return 0;
}

// Only posts the messages, so the flag set last is already in place when WM_CLOSE is handled and
// destroyed reads it.
ULERROR LV_spquit(HULINFO ctx, HWND panel) {
  const HWND main = g.main ? g.main : mainwnd(ctx);
  if (main) PostMessage(main, WM_USER, UXN_DLGCLOSE, MAKELONG(1, static_cast<WORD>(panel & 0xFFFF)));
  PostMessage(panel, WM_CLOSE, 0, 0);
  LV_closeonexit = 1;
  return 0;
}

ULERROR LV_sphoneclose(HULINFO) {
  if (!g.open) return 0;
  g.open = 0;
  LV_closing = 0;
  return 0;
}

ULERROR LV_spexit(void) { return 0; }
ULERROR LV_spplaying(HULINFO, SHORT) { return 0; }
ULERROR LV_spidle(HULINFO, SHORT) { return 0; }

ULERROR LV_spshownumber(HULINFO, HWND panel, SHORT show) {
  // Both sides are reduced to true or false, so show values 1 and 2 count as the same state and
  // cause no redraw.
  if ((show != 0) == (g.numbershown != 0)) return 0;
  g.numbershown = show ? 1 : 0;
  ShowWindow(GetDlgItem(panel, 541), show ? SW_HIDE : SW_SHOW);
  ShowWindow(GetDlgItem(panel, 506), show ? SW_SHOW : SW_HIDE);
  return 0;
}

ULERROR LV_spsetnumber(HULINFO, const char* number) {
  // Null is stored as an empty number, and longer text is cut to 30 characters.
  std::snprintf(g.number, sizeof g.number, "%s", number ? number : "");
  return 0;
}

// The pointer leads into the panel's own buffer, so its text changes with the next LV_spsetnumber.
const char* LV_spnumber(void) { return g.number; }

// Without a text the label is the key's number counted from 510: id 511 shows "1", id 520 shows
// "10".
ULERROR LV_spsetlabel(HWND panel, WORD id, const char* text) {
  if (text && text[0]) {
    SetDlgItemTextA(panel, id, text);
  } else {
    char n[16];
    std::snprintf(n, sizeof n, "%d", static_cast<int>(id) - 510);
    SetDlgItemTextA(panel, id, n);
  }
  return 0;
}

ULERROR LV_spenableclose(HWND panel, SHORT enable) {
  EnableMenuItem(GetSystemMenu(panel, FALSE), SC_CLOSE, enable ? MF_ENABLED : MF_GRAYED);
  return 0;
}

// A voice record as a line of the panel's list (control 541), in place of
// the item at position, selected. Played is the mark the message viewers
// read: the first flag X.
ULERROR LV_splistline(HULINFO ctx, HWND panel, const VLOGREC* rec, SHORT position) {
  char name[24] = {};
  // The name is looked up before the list is touched, so a failure leaves the old line standing.
  if (ULERROR rc = LV_mailboxname(ctx, rec->mailbox, name)) return rc;
  char date[16] = {}, time[16] = {}, status[80] = {};
  UL_tmstructto24simple(date, time, &rec->time);
  UL_loadmessage(ctx, status, "KOVLANG", rec->flag[0] == 'X' ? IDS_PLAYED : IDS_NEW);
  // The caller text may fill its field with no terminator, so the length is bounded by the field
  // size.
  std::string text(rec->callertext, strnlen(rec->callertext, sizeof rec->callertext));
  const size_t first = text.find_first_not_of(' ');
  // Trims blanks at both ends: "  ANNA " has its first letter at 2 and its last at 5, giving 4
  // characters. A text of blanks alone must be caught first, because substr throws when it starts
  // at npos.
  text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
  const std::string line = std::string(date) + " " + time + "\t" + std::to_string(rec->duration) + "\t" + name +
                           "\t" + status + "\t" + text;
  HWND list = GetDlgItem(panel, 541);
  // Delete and insert use the same index, so the other lines keep their places; deleting drops the
  // selection, which is why it is set again.
  SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(position), 0);
  SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(line.c_str()));
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(position), 0);
  return 0;
}

// The panel's background: rendered once into saved bits, then painted from
// them into the given part of the window.
ULERROR LV_sprestorebkgnd(HULINFO ctx, HWND panel, HDC dc, int left, int top, int right, int bottom) {
  if (!g.savedbits) {
    HBITMAP image = IL_LoadBitmap("SPHONE");
    g.savedbits = UX_paintmembmp(ctx, panel, dc, image, 0, g.pattern, &g.savedsize);
    if (image) DeleteObject(image);
    // Nothing is kept on failure, so the next paint tries to render again.
    if (!g.savedbits) return LVERR_NOMEM;
  }
  RECT c{};
  GetClientRect(panel, &c);
  return UX_repaintbmp(ctx, dc, 0, 0, c.right, c.bottom, left, top, right, bottom, g.savedbits, g.savedsize);
}

// Gives 0 while the panel is still being created, since g.open is set only after
// CreateDialogParamA returns, and again once LV_sphoneclose has run.
HWND LV_sppanel(void) { return g.open ? g.window : 0; }

// Each case either returns its own answer or leaves a code in rc and breaks out to panel_error at
// the end. A new case that breaks with rc at 0 would also land there.
INT_PTR WN_lvomdesk(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = g.ctx;
  ULERROR rc = 0;
  switch (msg) {
    case WM_INITDIALOG:
      // Set here because the messages sent during the setup arrive before CreateDialogParamA has
      // returned the handle.
      g.window = d;
      UX_ncmsgproc(d, msg, wp, lp);
      rc = LV_spinit(ctx, d);
      if (rc) break;
      return FALSE;  // the focus is set
    case WM_TIMER:
      if (wp != kTick) return FALSE;
      rc = phone_tick(ctx, d);
      if (rc) break;
      return TRUE;
    case WM_COMMAND:
      rc = phone_command(ctx, d, LOWORD(wp), lp);
      if (rc) break;
      return TRUE;
    case WM_ERASEBKGND: {
      g.ready = 1;
      HDC dc = static_cast<HDC>(wp);
      RECT c{};
      GetClientRect(d, &c);
      const char* name = GetDeviceCaps(dc, BITSPIXEL) < 8 ? "SPHONE16" : "SPHONE";
      UX_paintbkgnd(d, dc, name, c.left, c.top, c.right, c.bottom, TRUE);
      return TRUE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        SetWindowPos(d, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return FALSE;
      }
      // When the panel becomes active, the focus passes on to the open queue window or, failing
      // that, to the viewer; TRUE tells the dialog manager that the message is dealt with.
      for (HWND w : {ORM.hDlgModeless, g.viewer}) {
        if (w && IsWindow(w)) {
          ShowWindow(w, SW_SHOWNORMAL);
          SetFocus(w);
          return TRUE;
        }
      }
      return FALSE;
    case WM_SHOWWINDOW:
      rc = showwindow(ctx, d, wp != 0);
      if (rc) break;
      return TRUE;
    case WM_ENABLE:
      g.hidden = wp ? 0 : 1;
      return TRUE;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off before the
      // comparison.
      switch (wp & 0xFFF0) {
        case SC_MINIMIZE:
          g.hidden = 1;
          if (g.main) {
            PostMessage(g.main, WM_USER, kDeactivate, static_cast<LPARAM>(d & 0xFFFF));
            ShowWindow(d, SW_HIDE);
            ShowWindow(g.main, SW_SHOWMINIMIZED);
          }
          return TRUE;
        case SC_CLOSE:
          // A close during a running action is swallowed, not delayed: the user has to ask again.
          if (LV_spbusy) return TRUE;
          LV_spbusy = 1;
          rc = LV_spquit(ctx, d);
          LV_spbusy = 0;
          if (rc) break;
          return TRUE;
        case SC_RESTORE:
          g.hidden = 0;
          return FALSE;
        default:
          return FALSE;
      }
      break;
    case WM_HELP:
      LV_spbusy = 1;
      rc = UL_winhelp(ctx, d, kHelpContext);
      LV_spbusy = 0;
      if (rc) break;
      return TRUE;
    case WM_USER:
      // A viewer reports its end with UXN_DLGCLOSE; forgetting the handle and clearing LV_spbusy
      // lets the buttons and ticks work again.
      if (wp != UXN_DLGCLOSE) return UX_ncmsgproc(d, msg, wp, lp);
      g.viewer = 0;
      LV_spviewerclosed(ctx, 0);
      return TRUE;
    case WM_CLOSE:
      // The child windows are only asked to close, by posted messages, while DestroyWindow below
      // runs destroyed before it returns.
      if (ORM.hDlgModeless && IsWindow(ORM.hDlgModeless)) PostMessage(ORM.hDlgModeless, WM_CLOSE, 0, 0);
      if (g.viewer && IsWindow(g.viewer)) PostMessage(g.viewer, WM_CLOSE, 0, 0);
      ORM.hDlgModeless = 0;
      g.viewer = 0;
      stop_tick(d);
      DestroyWindow(d);
      return TRUE;
    case WM_DESTROY:
      destroyed(ctx, d);
      return TRUE;
    default:
      return UX_ncmsgproc(d, msg, wp, lp);
  }
  panel_error(ctx, d, rc);
  return TRUE;
}

// Starts the one panel. A second call while it is open returns 0 and leaves *panel as it was.
ULERROR LV_wndspeakerphone(HULINFO ctx, HWND parent, HWND* panel) {
  if (g.open) return 0;
  LONG user = 0;
  ULERROR rc = UL_getparm(ctx, ULPARM_USER, &user);
  if (rc) {
    UL_errmsg(ctx, "LV_wndspeakerphone", rc);
    return rc;
  }
  // Must come before the tables are loaded and the dialog is created, because the first count runs
  // inside WM_INITDIALOG with this filter.
  LV_mailboxfilter = static_cast<SHORT>(user);
  LV_spbusy = 0;
  LV_closeonexit = 0;
  VP_devdata.localbusy = 0;
  LV_currentvoice = 0;
  LV_usercommand = 0;
  LV_closing = 0;
  LV_refreshing = 0;
  // WM_INITDIALOG is handled inside CreateDialogParamA and reads both g.main and g.ctx.
  g.main = parent;
  g.ctx = ctx;
  g.viewer = 0;
  rc = LV_loadviewbuffers(ctx);
  HWND w = 0;
  if (!rc) {
    // An error in LV_spinit does not show up here: panel_error has already reported it and the
    // window exists, so the panel counts as open.
    w = CreateDialogParamA(OM_global.langinst, MAKEINTRESOURCEA(kTemplate), parent, WN_lvomdesk, 0);
    if (!w) rc = LVERR_NODIALOG;
  }
  if (rc) {
    UL_errmsg(ctx, "LV_wndspeakerphone", rc);
    if (w && IsWindow(w)) DestroyWindow(w);
    return rc;
  }
  g.window = w;
  g.open = 1;
  LV_panelwindow = w;
  if (panel) *panel = w;
  return 0;
}
