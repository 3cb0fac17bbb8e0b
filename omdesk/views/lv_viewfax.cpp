// The fax message viewer (template 4864, "Incoming Fax Messages"): the
// received and partly received faxes of the mailbox filter, newest first;
// View shows the pages through the folder library, Save copies the page
// files, Delete removes them; the window has no caption and is dragged by
// its surface.
#include "lvviews.h"
#include "lvdialog.h"

#include "kovbd.h"
#include "kovlib2.h"
#include "kovut.h"
#include "kovux.h"
#include "omsupport.h"
#include "kovlang_ids.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

SHORT LV_currentfaxindex = 0;

namespace {

constexpr UINT_PTR kViewfaxPoll = 1005;
constexpr WORD kViewfaxList = 150, kView = 228, kViewfaxDelete = 135, kViewfaxSave = 134, kViewfaxHelp = 4, kViewfaxDone = 5, kGetVoice = 23000;

HULINFO g_viewfax_ctx = 0;
bool g_drag = false;
POINT g_dragpoint{};
char g_viewed[80] = "", g_viewfax_new[80] = "";
std::vector<RLOGREC> g_faxlines;  // the record of each line, as the list was drawn
unsigned g_faxdrawn = 0;          // the tables' generation the list was drawn at

void viewfax_enable_buttons(HWND d) {
  for (int id : {kView, kViewfaxSave, kViewfaxDelete}) LV_enableitem(d, id, !g_faxlines.empty());
}

RLOGREC* viewfax_selected(HWND d) { return LV_lineofrecord(GetDlgItem(d, kViewfaxList), g_faxlines); }

// FAX.LOG still holds the fax the line shows, as a listed fax: the same
// record, page files and mailbox, received or partly received.
ULERROR still_logged(HULINFO ctx, const RLOGREC* rec, RLOGREC* logged, bool* same) {
  *same = false;
  ULERROR rc = FQ_rlogsearchbypos(ctx, LV_network(ctx), rec->recordnum, logged);
  if (rc == VQERR_RLOGCORRUPT) return 0;  // no record there any more
  if (rc) return rc;
  *same = LV_samemessage(*logged, *rec) && (logged->status == 'R' || logged->status == 'P');
  return 0;
}

ULERROR page_base(HULINFO ctx, const RLOGREC* rec, std::string* base) {
  char folder[UL_PATHSIZE] = {};
  if (ULERROR rc = FQ_getrecvdir(ctx, LV_network(ctx), rec->mailbox, folder)) return rc;
  *base = std::string(folder) + rec->filename;
  return 0;
}

std::string page_name(HULINFO ctx, const std::string& base, SHORT page) {
  char out[UL_PATHSIZE] = {};
  UL_getpageext(ctx, out, base.c_str(), page);
  return out;
}

ULERROR format_line(HULINFO ctx, HDC dc, const RLOGREC* rec, std::string* line) {
  char name[24] = {};
  if (ULERROR rc = LV_mailboxname(ctx, static_cast<SHORT>(rec->mailbox), name)) return rc;
  char date[16] = {}, time[16] = {};
  UL_tmstructto24simple(date, time, &rec->time);
  const std::string when = std::string(date) + " " + time;
  char pages[16];
  std::snprintf(pages, sizeof pages, "%3u", static_cast<unsigned>(rec->pages));
  char from[40] = {};
  UL_stripstring(from, rec->remoteid);
  const SHORT* t = OM_global.LVTABS;
  ULERROR rc = LV_addfield(ctx, dc, line, when.c_str(), t[4]);
  if (!rc) rc = LV_addfield(ctx, dc, line, pages, static_cast<SHORT>(t[5] - t[4]));
  if (!rc) rc = LV_addfield(ctx, dc, line, name, static_cast<SHORT>(t[6] - t[5]));
  if (!rc) rc = LV_addfield(ctx, dc, line, rec->flag[0] == 'X' ? g_viewed : g_viewfax_new, static_cast<SHORT>(t[7] - t[6]));
  if (!rc) *line += from;
  return rc;
}

ULERROR view_selected(HULINFO ctx, HWND d) {
  LV_lockviewbuffers(ctx);
  ULERROR rc = 0;
  if (const RLOGREC* line = viewfax_selected(d)) {
    LV_currentfaxindex = static_cast<SHORT>(SendDlgItemMessage(d, kViewfaxList, LB_GETCURSEL, 0, 0));
    // A copy: the list may be drawn anew while the pages open.
    RLOGREC shown = *line;
    RLOGREC* rec = &shown;
    RLOGREC logged{};
    bool same = false;
    rc = still_logged(ctx, rec, &logged, &same);
    // A fax deleted elsewhere since the list was drawn: the list shows the
    // log as it is now rather than pages that are gone.
    if (!rc && !same) {
      rc = LV_loadallfaxlog(ctx, 0, LV_TABLEMAX, LV_faxtable, &LV_totalfax);
      ++LV_tablegeneration;
      LV_recount = 1;
      LV_unlockviewbuffers(ctx);
      return rc ? rc : LV_currentfax(ctx, d);
    }
    std::string base;
    if (!rc) rc = page_base(ctx, rec, &base);
    const std::string first = base + ".001";
    if (!rc) {
      UL_errdebugstring(ctx, "view file=", first.c_str());
      UL_errdebugint(ctx, "pages=", rec->pages);
      rc = L2_showfax(ctx, first.c_str(), rec->pages);
    }
    if (!rc) rc = LV_markfaxseen(ctx, rec);
    for (int i = 0; !rc && LV_faxtable && i < LV_totalfax; ++i)
      if (LV_samemessage(LV_faxtable[i], *rec)) LV_faxtable[i].flag[0] = 'X';
  }
  LV_unlockviewbuffers(ctx);
  if (!rc) rc = LV_currentfax(ctx, d);
  return rc;
}

ULERROR viewfax_save_selected(HULINFO ctx, HWND d) {
  UL_errdebug(ctx, "start save as");
  LV_lockviewbuffers(ctx);
  ULERROR rc = 0;
  if (const RLOGREC* line = viewfax_selected(d)) {
    // A copy: the file dialog's loop runs the list's tick, which may draw
    // the list anew.
    const RLOGREC shown = *line;
    const RLOGREC* rec = &shown;
    char title[UL_PATHSIZE] = "Save Fax Message File";
    char target[VP_FILENAMELEN] = {};
    rc = LV_loadstring(ctx, title, IDS_SAVEFAX);
    if (!rc) rc = UL_getpathname(ctx, target, ULPATH_BASE);
    if (!rc) std::strncat(target, "DATA\\", sizeof target - std::strlen(target) - 1);
    SHORT index = 0;
    if (!rc) rc = LV_savefile(ctx, d, target, ".001", title, IDS_IMAGEFILTER, &index);
    if (!rc) rc = LV_savefaxpages(ctx, rec, target);
    if (!rc) rc = UL_displaymessage(ctx, "KOVLANG", IDS_FILESAVED);
  }
  LV_unlockviewbuffers(ctx);
  return rc == LVERR_CANCELLED ? 0 : rc;
}

ULERROR viewfax_delete_selected(HULINFO ctx, HWND d) {
  UL_errdebug(ctx, "start delete");
  // The fax the user chose: the question's loop runs the list's tick, and
  // the list may be drawn anew before the answer.
  const RLOGREC* line = viewfax_selected(d);
  if (!line) return 0;
  RLOGREC chosen = *line;
  SHORT answer = 1;
  if (ULERROR rc = UL_messagebox(ctx, "KOVLANG", IDS_DELETEMESSAGE, &answer)) return rc;
  if (answer != 0) return 0;
  LV_lockviewbuffers(ctx);
  ULERROR rc = LV_deletefaxmessage(ctx, &chosen);
  if (!rc && chosen.status == 'D') {
    LV_droprecord(LV_faxtable, &LV_totalfax, chosen.recordnum, chosen.mailbox);
  } else if (!rc) {
    // The log no longer holds the chosen fax as it was listed: nothing was
    // deleted, and the list shows the log as it is now.
    rc = LV_loadallfaxlog(ctx, 0, LV_TABLEMAX, LV_faxtable, &LV_totalfax);
    ++LV_tablegeneration;
  }
  LV_recount = 1;
  LV_unlockviewbuffers(ctx);
  if (!rc) rc = LV_currentfax(ctx, d);
  return rc;
}

ULERROR viewfax_command(HULINFO ctx, HWND d, WORD id, WORD code) {
  switch (id) {
    case 2:
    case kViewfaxDone:
      LV_closeviewer(d);
      return 0;
    case kViewfaxHelp:
      return UL_winhelp(ctx, d, 606);
    case kViewfaxList: {
      if (code != LBN_SELCHANGE && code != LBN_DBLCLK) return 0;
      const LRESULT line = SendDlgItemMessage(d, kViewfaxList, LB_GETCURSEL, 0, 0);
      if (line < 0) return 0;
      LV_currentfaxindex = static_cast<SHORT>(line);
      viewfax_enable_buttons(d);
      return code == LBN_DBLCLK ? view_selected(ctx, d) : 0;
    }
    case kView:
      return view_selected(ctx, d);
    case kViewfaxSave:
      return viewfax_save_selected(ctx, d);
    case kViewfaxDelete:
      return viewfax_delete_selected(ctx, d);
    case kGetVoice:
      LV_closeviewer(d);
      if (LV_panelwindow) PostMessage(LV_panelwindow, WM_COMMAND, 531, 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

ULERROR LV_savefaxpages(HULINFO ctx, const RLOGREC* rec, const char* target) {
  std::string source;
  if (ULERROR rc = page_base(ctx, rec, &source)) return rc;
  // The target's base: the chosen name without its page extension.
  std::string base = target;
  const size_t dot = base.rfind('.');
  const size_t slash = base.rfind('\\');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  // The file dialog asked about the first page only: ask once when a later
  // page of an older document is there.
  bool asked = LV_exists(kovplat::to_host_path(page_name(ctx, base, 1)).c_str());
  for (SHORT p = 2; !asked && p <= rec->pages; ++p) {
    if (!LV_exists(kovplat::to_host_path(page_name(ctx, base, p)).c_str())) continue;
    SHORT answer = 1;
    if (ULERROR rc = UL_messagebox(ctx, "KOVLANG", IDS_OVERWRITE, &answer)) return rc;
    if (answer != 0) return LVERR_CANCELLED;
    asked = true;
  }
  for (SHORT p = 1; p <= rec->pages; ++p) {
    if (ULERROR rc = UL_copyfile(ctx, page_name(ctx, base, p).c_str(), page_name(ctx, source, p).c_str())) return rc;
  }
  // Pages of a longer older document behind the copied ones would read as
  // part of this fax.
  for (SHORT p = static_cast<SHORT>(rec->pages + 1); p < 1000; ++p) {
    const std::string name = page_name(ctx, base, p);
    if (!LV_exists(kovplat::to_host_path(name).c_str())) break;
    UL_remove(name.c_str());
  }
  return 0;
}

ULERROR LV_currentfax(HULINFO ctx, HWND d) {
  if (!g_viewed[0]) {
    std::snprintf(g_viewed, sizeof g_viewed, "Viewed");
    std::snprintf(g_viewfax_new, sizeof g_viewfax_new, "New");
    UL_loadmessage(ctx, g_viewed, "KOVLANG", IDS_VIEWED);
    UL_loadmessage(ctx, g_viewfax_new, "KOVLANG", IDS_NEW);
  }
  HDC dc = GetDC(d);
  LV_lockviewbuffers(ctx);
  INT tabs[4] = {OM_global.LVTABS[4], OM_global.LVTABS[5], OM_global.LVTABS[6], OM_global.LVTABS[7]};
  SendDlgItemMessage(d, kViewfaxList, LB_SETTABSTOPS, 4, reinterpret_cast<LPARAM>(tabs));
  const LRESULT chosen = SendDlgItemMessage(d, kViewfaxList, LB_GETCURSEL, 0, 0);
  SendDlgItemMessage(d, kViewfaxList, LB_RESETCONTENT, 0, 0);
  ULERROR rc = 0;
  LV_displayfax = 0;
  std::vector<RLOGREC> was;
  was.swap(g_faxlines);
  g_faxdrawn = LV_tablegeneration;
  for (int i = 0; LV_faxtable && i < LV_totalfax && !rc; ++i) {
    const RLOGREC& r = LV_faxtable[i];
    if (LV_mailboxfilter != 0 && r.mailbox != LV_mailboxfilter) continue;
    std::string line;
    if ((rc = format_line(ctx, dc, &r, &line)) != 0) break;
    SendDlgItemMessage(d, kViewfaxList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    LV_indexlist[LV_displayfax++] = static_cast<SHORT>(i);
    g_faxlines.push_back(r);
  }
  LV_showcount(d, 162, LV_displayfax);
  LV_currentfaxindex = LV_lineofsame(chosen, was, g_faxlines, LV_currentfaxindex);
  if (LV_displayfax) {
    if (LV_currentfaxindex > LV_displayfax - 1) LV_currentfaxindex = static_cast<SHORT>(LV_displayfax - 1);
    if (LV_currentfaxindex < 0) LV_currentfaxindex = 0;
    SendDlgItemMessage(d, kViewfaxList, LB_SETCURSEL, static_cast<WPARAM>(LV_currentfaxindex), 0);
  }
  SHORT f = 0;
  LV_countfiltered(&LV_displayvoice, &f, &LV_displaydata);
  LV_showcount(d, 164, LV_displayvoice);
  LV_showcount(d, 160, LV_displaydata);
  UL_errdebugint(ctx, "currenttotalfax=", LV_displayfax);
  viewfax_enable_buttons(d);
  LV_unlockviewbuffers(ctx);
  ReleaseDC(d, dc);
  return rc;
}

ULERROR LV_deletefaxmessage(HULINFO ctx, RLOGREC* rec) {
  // The log's own record, read again, is what is marked: it is the fax the
  // line shows, and its flags are the ones written since the list was drawn.
  RLOGREC logged{};
  bool same = false;
  ULERROR rc = still_logged(ctx, rec, &logged, &same);
  if (rc) return rc;
  if (!same) {
    UL_errdebugstring(ctx, "not deleted, the log changed: ", rec->filename);
    return 0;
  }
  logged.status = 'D';
  if ((rc = FQ_rlogchangestatus(ctx, LV_network(ctx), &logged)) != 0) return rc;
  rec->status = 'D';
  std::string base;
  if ((rc = page_base(ctx, rec, &base)) != 0) return rc;
  for (SHORT p = 1; p <= rec->pages; ++p) {
    const std::string name = page_name(ctx, base, p);
    UL_errdebugstring(ctx, "removing ", name.c_str());
    UL_remove(name.c_str());
  }
  const DWORD minus = 0xFFFFFFFFu;
  BD_writecount(ctx, BD_NEWFAXDELTA, static_cast<SHORT>(rec->mailbox), &minus);
  return 0;
}

ULERROR LV_markfaxseen(HULINFO ctx, RLOGREC* rec) {
  rec->flag[0] = 'X';
  UL_errdebuglong(ctx, "fax rlog recordnum = ", rec->recordnum);
  // The record there must still be this fax (the log may have been
  // rewritten while its pages opened), and only the viewed mark is written:
  // the rest of the record (the print flag above all) may have changed
  // since the list read it.
  RLOGREC logged{};
  bool same = false;
  if (ULERROR rc = still_logged(ctx, rec, &logged, &same)) return rc;
  if (!same) return 0;
  return FQ_rlogchangerecstatus(ctx, LV_network(ctx), rec->recordnum, 'X', 0);
}

INT_PTR WN_lvviewfax(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = g_viewfax_ctx;
  ULERROR rc = 0;
  switch (msg) {
    case WM_INITDIALOG:
      if (!SetTimer(d, kViewfaxPoll, 1000, nullptr)) {
        rc = LVERR_NOTIMER;
        break;
      }
      LV_viewerwindow = d;
      LV_placeviewer(ctx, d);
      LV_currentfaxindex = 0;
      rc = LV_currentfax(ctx, d);
      if (rc) break;
      return TRUE;
    case WM_COMMAND:
      rc = viewfax_command(ctx, d, LOWORD(wp), HIWORD(wp));
      if (rc) break;
      return TRUE;
    case WM_TIMER:
      LV_viewertick(ctx, d, LV_currentfax, g_faxdrawn);
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (!(GetWindowLong(d, GWL_STYLE) & WS_CAPTION)) {
        g_dragpoint = POINT{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
        UL_errdebugint(ctx, "WM_LBUTTONDOWN x=", static_cast<SHORT>(g_dragpoint.x));
        SetCapture(d);
        g_drag = true;
      }
      return FALSE;
    case WM_MOUSEMOVE:
      if (g_drag) {
        const POINT now{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
        RECT r{};
        GetWindowRect(d, &r);
        SetWindowPos(d, 0, r.left + now.x - g_dragpoint.x, r.top + now.y - g_dragpoint.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
      }
      return FALSE;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (g_drag) {
        UL_errdebug(ctx, "Got WM_LBUTTONUP");
        ReleaseCapture();
        g_drag = false;
      }
      return FALSE;
    default: {
      INT_PTR answer = FALSE;
      if (LV_viewermessage(ctx, d, msg, wp, 0, &LV_faxshown, &answer)) return answer;
      if (LV_mediamessage(d, msg, wp)) return TRUE;
      return UX_ncmsgproc(d, msg, wp, lp);
    }
  }
  LV_refreshing = 0;
  if (rc != LVERR_CANCELLED) UT_errdisplay(ctx, rc);
  return FALSE;
}

ULERROR LV_wndviewfax(HULINFO ctx, HWND owner, SHORT* filter, SHORT* zero, HWND* viewer) {
  UL_errdebug(ctx, "enter LV_wndviewfax");
  LONG user = 0;
  ULERROR rc = UL_getparm(ctx, ULPARM_USER, &user);
  LV_mailboxfilter = static_cast<SHORT>(user);
  LV_refreshing = 0;
  LV_viewerwindow = 0;
  if (!rc) rc = LV_loadviewbuffers(ctx);
  if (!rc) {
    UL_errdebug(ctx, "before playabortopen");
    g_viewfax_ctx = ctx;
    rc = LV_createviewer(ctx, owner, IDD_VIEWFAX, WN_lvviewfax, &LV_faxshown, viewer);
  }
  if (rc) {
    UL_errmsg(ctx, "LV_wndviewfax", rc);
    return rc;
  }
  if (filter) *filter = LV_mailboxfilter;
  if (zero) *zero = 0;
  return 0;
}

ULERROR LV_wndviewfaxcancel(HULINFO ctx) { return LV_waitviewerclosed(ctx, &LV_faxshown, "LV_wndviewfaxcancel"); }
