// What the message viewers share: the tables of the newest 100 records of
// VOICE.LOG, FAX.LOG (received and partly received) and DATA.LOG, reloaded
// only when KOVBD's totals differ from what is loaded; the mailbox filter;
// the one open viewer and its closing; the current mailbox and the main
// window's caption; the local voice hold after a play.
#include "lvviews.h"

#include "kovbd.h"
#include "kovdlg.h"
#include "kovut.h"
#include "kovux.h"
#include "omsupport.h"
#include "ormshell.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

// Keeps three owned record arrays in step with the board's counts and carries the viewer dialogs
// from creation to destruction. A viewer's one-second tick compares the counts with the loaded
// totals, reloads the tables that differ, raises LV_tablegeneration and redraws through the
// viewer's own refresh function. The public table pointers are set only between LV_lockviewbuffers
// and LV_unlockviewbuffers, so code that reads or fills a table through them must hold the lock.
// Closing runs from LV_closeviewer or LV_waitviewerclosed through a posted WM_CLOSE to
// LV_viewerdestroyed, which clears the window handle that waiters watch.
VLOGREC* LV_voicetable = nullptr;
RLOGREC* LV_faxtable = nullptr;
DLOGREC* LV_datatable = nullptr;
// Records loaded in each table, and also what LV_checktotals compares with the board. Changing one
// without its table causes a reload or hides the need for one.
SHORT LV_totalvoice = 0, LV_totalfax = 0, LV_totaldata = 0;
// 0 lets the records of each mailbox through.
SHORT LV_mailboxfilter = 0;
SHORT LV_displayvoice = 0, LV_displayfax = 0, LV_displaydata = 0;
SHORT LV_indexlist[LV_TABLEMAX] = {};
// While nonzero, LV_viewertick returns at once.
SHORT LV_refreshing = 0;
SHORT LV_recount = 0;
SHORT LV_closing = 0;
HWND LV_viewerwindow = 0;
HWND LV_ownerwindow = 0;
HWND LV_panelwindow = 0;
SHORT LV_voiceshown = 0, LV_faxshown = 0, LV_datashown = 0;
SHORT LV_holdcount = 0;
// Goes up whenever the tables are reloaded or freed. A list stores the value it was drawn at and
// is redrawn when the two differ.
unsigned LV_tablegeneration = 0;

namespace {

std::unique_ptr<VLOGREC[]> g_voice;
std::unique_ptr<RLOGREC[]> g_fax;
std::unique_ptr<DLOGREC[]> g_data;
// Nesting depth of the lock; the public pointers are cleared when it returns to 0.
int g_locks = 0;
HULINFO g_holdctx = 0;
UINT_PTR g_holdtimer = 0;
HWND g_ownertold = 0;  // the viewer whose close its owner has heard of

// KOVBD's total of a kind, 100 at most.
SHORT board_total(HULINFO ctx, WORD item) {
  // The result of the read is not looked at, so n starts at 0. The cap matters for the comparison:
  // with 250 messages on the board the table holds 100, and an uncapped 250 would differ from it
  // at each tick.
  DWORD n = 0;
  BD_readcount(ctx, item, 0, &n);
  return static_cast<SHORT>(n >= LV_TABLEMAX ? LV_TABLEMAX : n);
}

bool passes(LONG mailbox) { return LV_mailboxfilter == 0 || mailbox == LV_mailboxfilter; }

}  // namespace

SHORT LV_network(HULINFO ctx) {
  SHORT mode = 0;
  UL_getparm(ctx, ULPARM_NETMODE, &mode);
  return mode;
}

// Called from a viewer's WM_TIMER; drawn is the generation its list was last drawn at. A failed
// reload skips the redraw, and LVERR_CANCELLED is dropped without a message box.
void LV_viewertick(HULINFO ctx, HWND viewer, ULERROR (*refresh)(HULINFO, HWND), unsigned drawn) {
  if (LV_refreshing) return;
  LV_refreshing = 1;
  bool changed = false;
  ULERROR rc = LV_reloadchanged(ctx, &changed);
  // Another list or the phone panel may have reloaded the tables in the
  // meantime: the totals then match, yet the lines no longer show what the
  // tables hold.
  if (!rc && (changed || drawn != LV_tablegeneration)) {
    LV_refreshing = 0;
    rc = refresh(ctx, viewer);
  }
  // The box's loop runs the ticks of the viewer and the panel: they wait
  // until it is answered rather than each open a box over it every second.
  if (rc && rc != LVERR_CANCELLED) {
    LV_refreshing = 1;
    UT_errdisplay(ctx, rc);
  }
  LV_refreshing = 0;
}

// Returns true when the message is dealt with, and *result is then what the dialog procedure must
// return. On false the caller goes on to its own handlers.
bool LV_viewermessage(HULINFO ctx, HWND viewer, UINT msg, WPARAM wp, SHORT paintlast, SHORT* openflag,
                      INT_PTR* result) {
  *result = TRUE;
  switch (msg) {
    case WM_ACTIVATE:
      LV_settitlecolors(ctx, viewer, LOWORD(wp) != WA_INACTIVE);
      *result = FALSE;
      return true;
    case WM_PAINT:
      // 0 opts out of the painting, as the fax viewer does; the data viewer passes 27.
      if (!paintlast) return false;
      UX_PaintRect(ctx, viewer, 20, paintlast);
      return true;
    case WM_CLOSE:
      DestroyWindow(viewer);
      return true;
    case WM_DESTROY:
      // 1005 is the id under which the viewers start their poll timer. The two must stay equal, or
      // the timer is not killed here.
      LV_viewerdestroyed(viewer, openflag, 1005);
      return true;
    default:
      return false;
  }
}

ULERROR LV_createviewer(HULINFO ctx, HWND owner, UINT id, DLGPROC proc, SHORT* openflag, HWND* viewer) {
  // The owner is stored before the dialog is created because WM_INITDIALOG runs inside
  // CreateDialogParamA. LV_viewerwindow and the open flag get their values only after that call
  // returns.
  LV_ownerwindow = owner;
  // Windows may give a new window the handle of a destroyed one. Without this reset such a viewer
  // would count as already reported to its owner.
  g_ownertold = 0;
  LV_usercommand = 0;
  const HWND w = CreateDialogParamA(OM_global.langinst, MAKEINTRESOURCEA(id), owner, proc, 0);
  LV_viewerwindow = w;
  if (viewer) *viewer = w;
  *openflag = w ? 1 : 0;
  (void)ctx;
  return w ? 0 : LVERR_NODIALOG;
}

// Locks nest, and each one must be paired with an unlock. The pointers are null even under the
// lock until LV_loadviewbuffers has allocated the arrays.
ULERROR LV_lockviewbuffers(HULINFO) {
  ++g_locks;
  LV_voicetable = g_voice.get();
  LV_faxtable = g_fax.get();
  LV_datatable = g_data.get();
  return 0;
}

ULERROR LV_unlockviewbuffers(HULINFO) {
  // With two locks held, the first unlock goes from 2 to 1 and leaves the pointers set; the second
  // reaches 0 and clears them.
  if (g_locks > 0 && --g_locks > 0) return 0;
  LV_voicetable = nullptr;
  LV_faxtable = nullptr;
  LV_datatable = nullptr;
  return 0;
}

// Drops the arrays whatever the lock depth. The zero totals make the next check ask for a reload
// of each kind that has messages, and the new generation marks drawn lists as stale.
ULERROR LV_freeviewbuffers(HULINFO) {
  g_data.reset();
  g_fax.reset();
  g_voice.reset();
  g_locks = 0;
  LV_voicetable = nullptr;
  LV_faxtable = nullptr;
  LV_datatable = nullptr;
  LV_totalvoice = LV_totalfax = LV_totaldata = 0;
  ++LV_tablegeneration;
  return 0;
}

// Only compares and sets the flags; the totals themselves are changed by the loaders.
ULERROR LV_checktotals(HULINFO ctx, SHORT* voice, SHORT* fax, SHORT* data) {
  *voice = *fax = *data = 0;
  WORD state = 0;
  BD_readitem(ctx, BD_LINESTATE, 1, &state);
  // The flags are still 0 here, so callers see no change and keep the tables they have. Buffers
  // first allocated during a call stay empty until a later tick finds the difference.
  if (state == 2) return 0;  // a call is in progress
  const SHORT d = board_total(ctx, BD_NEWDATA);
  const SHORT v = board_total(ctx, BD_NEWVOICE);
  const SHORT f = board_total(ctx, BD_NEWFAX);
  if (d != LV_totaldata) {
    UL_errdebugint(ctx, "datacount=", d);
    UL_errdebugint(ctx, "LV_totaldata=", LV_totaldata);
    *data = 1;
  }
  if (v != LV_totalvoice) {
    UL_errdebugint(ctx, "new voicecount=", v);
    UL_errdebugint(ctx, "LV_totalvoice=", LV_totalvoice);
    *voice = 1;
  }
  if (f != LV_totalfax) {
    UL_errdebugint(ctx, "faxcount=", f);
    UL_errdebugint(ctx, "LV_totalfax=", LV_totalfax);
    *fax = 1;
  }
  return 0;
}

// Fills the table from slot 0 and sets *count only on success. After a failure the old total
// stands, so the next check still sees a difference and tries again. maximum must be at least 1,
// because the first find writes to table[0] unconditionally.
ULERROR LV_loadalllog(HULINFO ctx, SHORT mailbox, SHORT maximum, VLOGREC* table, SHORT* count) {
  UL_errdebugint(ctx, "LV_loadalllog userid = ", mailbox);
  LOGFIND find{};
  find.mailbox = mailbox;
  find.direction = 1;
  SHORT found = 0, n = 0;
  ULERROR rc = VQ_vlogfindfirst(ctx, LV_network(ctx), &find, &table[0], &found);
  while (!rc && found) {
    // Stops before the next find is given a slot past the end: with maximum 100, n reaches 100
    // after the last record and table[100] is not touched.
    if (++n >= maximum) break;
    rc = VQ_vlogfindnext(ctx, LV_network(ctx), &find, &table[n], &found);
  }
  if (rc) return rc;
  UL_errdebugint(ctx, "loadvoc total = ", n);
  *count = n;
  return 0;
}

ULERROR LV_loadallfaxlog(HULINFO ctx, SHORT mailbox, SHORT maximum, RLOGREC* table, SHORT* count) {
  UL_errdebugint(ctx, "LV_loadallfaxlog userid = ", mailbox);
  LOGFIND find{};
  // The same two letters that the fax viewer accepts as the status of a listed fax.
  std::snprintf(find.letters, sizeof find.letters, "RP");
  find.mailbox = mailbox;
  find.direction = 1;
  ULERROR rc = FQ_rlogfindopen(ctx, LV_network(ctx), &find);
  if (rc) return rc;
  SHORT n = 0;
  while (n < maximum) {
    SHORT found = 0;
    rc = FQ_rlogfindnext(ctx, &find, &table[n], &found);
    // n is raised only for a record that was found, so a failed or empty read is not counted.
    if (rc || !found) break;
    ++n;
  }
  // Closed before rc is tested, so that a failed read also ends the search.
  FQ_rlogfindclose(ctx, &find);
  if (rc) return rc;
  UL_errdebugint(ctx, "userid = ", mailbox);
  UL_errdebugint(ctx, "total = ", n);
  *count = n;
  return 0;
}

// The same walk and the same limits as LV_loadalllog, over DATA.LOG.
ULERROR LV_loadalldatalog(HULINFO ctx, SHORT mailbox, SHORT maximum, DLOGREC* table, SHORT* count) {
  UL_errdebugint(ctx, "LV_loadalldatalog userid = ", mailbox);
  LOGFIND find{};
  find.mailbox = mailbox;
  find.direction = 1;
  SHORT found = 0, n = 0;
  ULERROR rc = DQ_rlogfindfirst(ctx, LV_network(ctx), &find, &table[0], &found);
  while (!rc && found) {
    if (++n >= maximum) break;
    rc = DQ_rlogfindnext(ctx, LV_network(ctx), &find, &table[n], &found);
  }
  if (rc) return rc;
  UL_errdebugint(ctx, "userid = ", mailbox);
  UL_errdebugint(ctx, "total = ", n);
  *count = n;
  return 0;
}

namespace {

// Reloads each table whose flag is set (mailbox 0, at most 100 records).
ULERROR reload(HULINFO ctx, SHORT voice, SHORT fax, SHORT data) {
  // The loaders are handed the public pointers, which are null outside the lock.
  LV_lockviewbuffers(ctx);
  ULERROR rc = 0;
  // The first failure skips the loads after it. Their totals stay as they were, so the next check
  // flags them again.
  if (voice) rc = LV_loadalllog(ctx, 0, LV_TABLEMAX, LV_voicetable, &LV_totalvoice);
  if (!rc && fax) rc = LV_loadallfaxlog(ctx, 0, LV_TABLEMAX, LV_faxtable, &LV_totalfax);
  if (!rc && data) rc = LV_loadalldatalog(ctx, 0, LV_TABLEMAX, LV_datatable, &LV_totaldata);
  // Raised even after a failure, since a load that broke off may already have overwritten records.
  if (voice || fax || data) ++LV_tablegeneration;
  LV_unlockviewbuffers(ctx);
  return rc;
}

}  // namespace

ULERROR LV_loadviewbuffers(HULINFO ctx) {
  // g_voice stands for all three arrays, which are allocated and freed together.
  if (!g_voice) {
    UL_errdebuglong(ctx, "longlen=", static_cast<LONG>(sizeof(VLOGREC) * LV_TABLEMAX));
    g_voice.reset(new VLOGREC[LV_TABLEMAX]());
    g_fax.reset(new RLOGREC[LV_TABLEMAX]());
    g_data.reset(new DLOGREC[LV_TABLEMAX]());
  }
  SHORT v = 0, f = 0, d = 0;
  LV_checktotals(ctx, &v, &f, &d);
  UL_errdebugint(ctx, "voicechange=", v);
  return reload(ctx, v, f, d);
}

// Unlike LV_loadviewbuffers it allocates nothing: without buffers it reports no change. *changed
// is set before the reload, so it is true even when the reload fails.
ULERROR LV_reloadchanged(HULINFO ctx, bool* changed) {
  *changed = false;
  if (!g_voice) return 0;
  SHORT v = 0, f = 0, d = 0;
  LV_checktotals(ctx, &v, &f, &d);
  if (!v && !f && !d) return 0;
  *changed = true;
  return reload(ctx, v, f, d);
}

// Reads the owned arrays directly and so needs no lock. With filter 12 and voice records of
// mailboxes 12, 7 and 12, *voice becomes 2.
void LV_countfiltered(SHORT* voice, SHORT* fax, SHORT* data) {
  *voice = *fax = *data = 0;
  for (int i = 0; g_voice && i < LV_totalvoice; ++i) *voice += passes(g_voice[i].mailbox) ? 1 : 0;
  for (int i = 0; g_fax && i < LV_totalfax; ++i) *fax += passes(g_fax[i].mailbox) ? 1 : 0;
  for (int i = 0; g_data && i < LV_totaldata; ++i) *data += passes(g_data[i].mailbox) ? 1 : 0;
}

// Two digits only: 140 shows as 99 and a negative count as 0. The second digit's control must have
// the id after units, so 160 also uses 161.
void LV_showcount(HWND dialog, int units, SHORT count) {
  if (count < 0) count = 0;
  if (count > 99) count = 99;
  UX_setLEDdigit(dialog, static_cast<SHORT>(units), static_cast<SHORT>(units + 1), count);
}

ULERROR LV_addfield(HULINFO ctx, HDC dc, std::string* line, const char* text, SHORT units) {
  char field[UL_PATHSIZE] = {};
  std::snprintf(field, sizeof field - 2, "%s", text);
  const LONG base = LOWORD(GetDialogBaseUnits());
  // A horizontal dialog unit is a quarter of the base width: 40 units at a base of 8 are 80
  // pixels.
  const SHORT pixels = static_cast<SHORT>(units * base / 4);
  if (ULERROR rc = UX_fitstring(ctx, dc, field, pixels)) return rc;
  *line += field;
  return 0;
}

// name is emptied first and must have room for a mailbox name; the data viewer passes 24 bytes.
// The password and the extra text are read and thrown away.
ULERROR LV_mailboxname(HULINFO ctx, SHORT mailbox, char* name) {
  LONG password = 0;
  char extra[48] = {};
  name[0] = 0;
  return VQ_getuseridinfo(ctx, mailbox, name, &password, extra);
}

ULERROR LV_setcurrentmailbox(HULINFO ctx, SHORT mailbox, const char* name) {
  LONG user = mailbox;
  // The parameter goes first, so the caption does not name a mailbox that could not be made
  // current.
  if (ULERROR rc = UL_setparm(ctx, ULPARM_USER, &user)) return rc;
  return ORM_setmailboxtitle(ctx, name);
}

ULERROR LV_placeviewer(HULINFO ctx, HWND viewer) {
  // A viewer has no caption: its title control names it, and its window
  // text too, by which a window manager's task bar lists it.
  char title[80] = "";
  if (GetDlgItemText(viewer, 99, title, sizeof title) > 0) SetWindowText(viewer, title);
  DWORD parent = 0;
  UL_gethandle(ctx, &parent, 102);
  // Without that window the viewer stays where its template put it.
  if (!parent || !IsWindow(static_cast<HWND>(parent))) return 0;
  RECT p{}, v{};
  GetWindowRect(static_cast<HWND>(parent), &p);
  GetWindowRect(viewer, &v);
  // Moves to the other window's top left corner, one pixel down, and keeps the viewer's own size.
  MoveWindow(viewer, p.left, p.top + 1, v.right - v.left, v.bottom - v.top, TRUE);
  return 0;
}

void LV_settitlecolors(HULINFO, HWND dialog, LONG active) {
  SendDlgItemMessage(dialog, 99, WM_SETFONT, 0, 0);
  COLORREF text = 0, back = 0xFFFFFF;
  // On a double-byte system the title stays black on white, whether active or not.
  if (!GetSystemMetrics(SM_DBCSENABLED)) {
    text = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    back = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  }
  SendDlgItemMessage(dialog, 99, KOVTEXT_SETCOLOR, 0, static_cast<LPARAM>(text));
  SendDlgItemMessage(dialog, 99, KOVTEXT_SETBKCOLOR, 0, static_cast<LPARAM>(back));
}

// The owner hears of the viewer's close once, whichever road closes it.
static void tell_owner(HWND viewer) {
  if (g_ownertold == viewer) return;
  // Noted before the message is sent: SendMessage runs the owner's procedure at once, and a close
  // started from there must not report again.
  g_ownertold = viewer;
  if (LV_ownerwindow && IsWindow(LV_ownerwindow))
    SendMessage(LV_ownerwindow, WM_USER, UXN_DLGCLOSE, MAKELONG(0, static_cast<WORD>(viewer & 0xFFFF)));
}

// The close is posted rather than sent, so the command handler that asked for it returns before
// the window is destroyed.
void LV_closeviewer(HWND viewer) {
  tell_owner(viewer);
  PostMessage(viewer, WM_CLOSE, 0, 0);
}

void LV_viewerdestroyed(HWND viewer, SHORT* openflag, UINT_PTR timer) {
  // Closed by another road (LV_wndcancel before a command, the owner's own
  // close): the owner, the phone panel above all, must not wait for it.
  tell_owner(viewer);
  // This ends the loop in LV_waitviewerclosed. A newer viewer's handle is left alone.
  if (LV_viewerwindow == viewer) LV_viewerwindow = 0;
  if (*openflag) {
    LV_closing = 0;
    *openflag = 0;
    if (LV_panelwindow && IsWindow(LV_panelwindow)) ShowWindow(LV_panelwindow, SW_SHOW);
  }
  KillTimer(viewer, timer);
}

// Returns 0 at once when this kind of viewer is not open, which lets LV_wndcancel call the cancel
// functions in turn.
ULERROR LV_waitviewerclosed(HULINFO ctx, SHORT* openflag, const char* name) {
  if (!*openflag || !LV_viewerwindow) return 0;
  UL_errdebug(ctx, "post close");
  PostMessage(LV_viewerwindow, WM_CLOSE, 0, 0);
  LV_closing = 1;
  const DWORD start = GetTickCount();
  while (LV_viewerwindow) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives
    // 512 ms.
    if (GetTickCount() - start > 5000) {
      UL_errdebug(ctx, (std::string(name) + " timeout").c_str());
      return LVERR_SYSTEM;
    }
    // The posted WM_CLOSE can arrive only if messages are dispatched during this call; a plain
    // sleep here would run into the timeout.
    UL_keyabort(ctx);
  }
  return 0;
}

ULERROR LV_wndcancel(HULINFO ctx) {
  ULERROR rc = 0;
  if (LV_viewerwindow && IsWindow(LV_viewerwindow)) {
    DWORD main = 0;
    rc = UL_gethandle(ctx, &main, 101);
    if (!rc && main) {
      PostMessage(static_cast<HWND>(main), WM_USER, UXN_DLGCLOSE,
                  MAKELONG(0, static_cast<WORD>(LV_viewerwindow & 0xFFFF)));
      // The main window has just been told by the post above, so as owner it must not hear of the
      // same close again from LV_viewerdestroyed.
      if (LV_ownerwindow == static_cast<HWND>(main)) g_ownertold = LV_viewerwindow;
    }
  }
  if (!rc) rc = LV_wndviewdatacancel(ctx);
  if (!rc) rc = LV_wndviewfaxcancel(ctx);
  if (!rc) rc = LV_wndviewvoicecancel(ctx);
  if (rc) UL_errmsg(ctx, "LV_wndcancel", rc);
  return rc;
}

// The local voice hold: the device stays in local voice mode LOCALREFRESH
// seconds after a play from a viewer, so the next message starts at once.
ULERROR LV_remotestarttimer(HULINFO ctx) {
  // A second play restarts the full hold instead of leaving two timers running.
  if (g_holdtimer) KillTimer(0, g_holdtimer);
  g_holdtimer = 0;
  g_holdctx = ctx;
  UL_errdebug(ctx, "remotestarttimer");
  // A timer without a window gets its id from the system, so the returned value is the only handle
  // for killing it.
  g_holdtimer = SetTimer(0, 0, 1000, WN_lvremotetimer);
  if (!g_holdtimer) return LVERR_NOTIMER;
  LV_holdcount = OM_global.LOCALREFRESH;
  return 0;
}

// Counts down once a second and acts when the count falls below 0. With LOCALREFRESH 3 the ticks
// give 2, 1, 0 and -1, so the fourth one ends the hold.
void CALLBACK WN_lvremotetimer(HWND, UINT, UINT_PTR, DWORD) {
  --LV_holdcount;
  if (LV_holdcount >= 0) return;
  UL_errdebug(g_holdctx, "remotetimer called");
  // A tick already queued can still arrive after KillTimer; the hold has then been ended
  // elsewhere.
  if (!g_holdtimer) return;
  UL_errdebug(g_holdctx, "remotetimerdisable");
  KillTimer(0, g_holdtimer);
  g_holdtimer = 0;
  LV_resetlocalvoice(g_holdctx);
}

// Stops the countdown but leaves the device in local voice mode; LV_remotedisable is the one that
// also resets it.
ULERROR LV_remotestoptimer(HULINFO ctx) {
  if (g_holdtimer) {
    KillTimer(0, g_holdtimer);
    g_holdtimer = 0;
    return 0;
  }
  g_holdctx = ctx;
  UL_errdebug(ctx, "remotedisable");
  return 0;
}

// Ends the hold at once instead of waiting for the countdown. Without a running timer it does
// nothing.
ULERROR LV_remotedisable(HULINFO ctx) {
  if (!g_holdtimer) return 0;
  UL_errdebug(ctx, "remotedisable");
  KillTimer(0, g_holdtimer);
  g_holdtimer = 0;
  return LV_resetlocalvoice(ctx);
}
