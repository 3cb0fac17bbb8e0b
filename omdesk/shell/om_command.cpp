// The command chain of the main window: menu items, accelerators, button
// commands and the WM_USER ids of other programs, a table of ids per link
// with each id's status text and action; the menu states and the push of the
// settings to the libraries.
#include "fxjobs.h"
#include "vpcallhooks.h"
#include "omnotbuilt.h"
#include "omabout.h"
#include "omsupport.h"
#include "omviews.h"
#include "omsetup.h"
#include "omtask.h"
#include "ormshell.h"

#include "kovde.h"
#include "kovlib2.h"
#include "kovsf.h"
#include "kovut.h"
#include "kovvq.h"

#include <cstdio>

namespace {

// The button commands (the bar's order).
const SHORT kButtons[20] = {1001, 606, 1022, 1052, 588, 1030, 1019, 1213, 661, 0};

// Runs an action under a status text, which is shown again when it ends.
template <class F>
ULERROR with_status(HULINFO ctx, SHORT text, F action) {
  // A text id of 0 leaves the status line alone. Otherwise ORM_setstatus returns the id it
  // replaced, and that id is put back after the action whether it worked or failed, so the
  // command's own text does not outlive it.
  SHORT before = text ? ORM_setstatus(ctx, text) : 0;
  ULERROR rc = action();
  if (text) ORM_setstatus(ctx, before);
  return rc;
}

HWND mainwnd(HULINFO ctx) {
  DWORD w = 0;
  UL_gethandle(ctx, &w, ORM_HANDLEMAIN);
  return static_cast<HWND>(w);
}

ULERROR hold_transmission(HULINFO ctx) {
  SHORT& o = OM_global.SENDRECVOPTION;
  // Swaps 0 with 2 and 1 with 3, so the choice between the even and the odd pair survives a hold.
  // From 1 the command gives 3 and unchecks item 583, and the next one gives 1 and checks it
  // again.
  o = o == 0 ? 2 : (o == 1 ? 3 : (o == 2 ? 0 : 1));
  if (ORM.hMenu) CheckMenuItem(ORM.hMenu, 583, o == 0 || o == 1 ? MF_CHECKED : MF_UNCHECKED);
  return 0;
}

ULERROR auto_print(HULINFO ctx) {
  if (OM_global.AUTOPRINT == 0) {
    SHORT mode = 0;
    // Switching on needs two library calls that can fail. Both come before the flag,
    // settingsChanged and the check mark are touched, so an error leaves the option off and the
    // menu still right. Switching off needs no call.
    ULERROR rc = UL_getparm(ctx, ULPARM_NETMODE, &mode);
    if (!rc) rc = FQ_cleanrlogprint(ctx, mode);
    if (rc) return rc;
    OM_global.AUTOPRINT = 1;
  } else {
    OM_global.AUTOPRINT = 0;
  }
  // A nonzero settingsChanged is what enables the save check box in the ask-end dialog.
  settingsChanged = 1;
  if (ORM.hMenu) CheckMenuItem(ORM.hMenu, 667, OM_global.AUTOPRINT >= 1 ? MF_CHECKED : MF_UNCHECKED);
  return 0;
}

ULERROR cleanup_command(HULINFO ctx) {
  // Answer 0 goes on with the cleaning, 1 ends quietly with success, and any other value, the
  // starting 2 included, comes back as ULERR_USERABORT.
  SHORT answer = 2;
  ULERROR rc = UL_messagebox(ctx, "KOVLANG", 5002, &answer);
  if (rc) return rc;
  if (answer == 1) return 0;
  if (answer != 0) return ULERR_USERABORT;
  rc = PD_resetsys(ctx, 0);
  // Both messages go out before rc is returned, so the main window is told after a failed reset
  // too. They are posted, so they are handled after this command has returned to the message loop.
  PostMessage(ORM.hWndMain, ORM_REFRESH, 0, 0);
  PostMessage(ORM.hWndMain, ORM_QUEUECHANGED, 0, 0);
  return rc;
}

// The view commands (606, 1001, 1022): the open view closes first; the new
// one is shown in the work area and the main window fitted around it.
ULERROR view_command(HULINFO ctx, WORD id, const char* opener) {
  // save drops to 0 when a view was open, because the main window is then still fitted around that
  // view and its rectangle must not replace the remembered one.
  SHORT save = 1;
  if (ORM.hDlgModeless) {
    SendMessage(ORM.hDlgModeless, WM_CLOSE, 0, 0);
    ORM.hDlgModeless = 0;
    save = 0;
  }
  const OMVIEWHOOKS& v = OM_viewhooks;
  auto open = id == 1001 ? v.viewvoice : id == 606 ? v.viewfax : v.viewdata;
  if (!open) return OM_missing(ctx, opener);
  // The keep-size flag may still be 1 here, set by ORM_precommand or by the closing of the old
  // view. It has to be cleared before ORM_modelessstate runs below, or the window would not be
  // fitted around the new view.
  ORM_viewplacement(save, 0);
  const HWND main = mainwnd(ctx);
  // Has to follow the close above, since ORM_modelessstate in mode 2 sets the view button back to
  // -1, and has to precede mode 1, which presses the button chosen here.
  ORM_setviewbutton(ctx, id);
  SHORT filter = 0, next = 0;
  HWND view = 0;
  // On an error the view button is already chosen but not pressed. ORM_vfcommand sees the error
  // and calls ORM_modelessstate in mode 2, which resets that state.
  if (ULERROR rc = open(ctx, main, &filter, &next, &view)) return rc;
  if (id == 1001) UL_errdebug(ctx, "After LV_wndviewvoice");
  ORM.hDlgModeless = view;
  ShowWindow(view, SW_SHOW);
  ORM_modelessstate(ctx, 1, view);
  return 0;
}

ULERROR logon_command(HULINFO ctx) { return ORM_openvoice2(ctx, 0); }

// One entry of the command table.
struct Command {
  WORD id;
  SHORT status;  // KOVLANG text shown while it runs, 0 none
  ULERROR (*run)(HULINFO ctx, WORD id, LPARAM lp);
};

// Tries the hook that belongs to the id first and reports a missing entry through OM_missing when
// the hook is null. Ids 672, 673 and 1213 arrive from their own handlers, which pass them on when
// their hook is not set.
ULERROR notbuilt(HULINFO ctx, WORD id, LPARAM) {
  const OMVIEWHOOKS& v = OM_viewhooks;
  if (id == 990 && v.amplify) return v.amplify(ctx);
  if (id == 1003 && v.playfile) return v.playfile(ctx, mainwnd(ctx), "");
  if (id == 1004 && v.recordfile) return v.recordfile(ctx, mainwnd(ctx), "");
  if (id == 1013 && v.importwave) return v.importwave(ctx, mainwnd(ctx));
  if (id == 1014 && v.exportwave) return v.exportwave(ctx, mainwnd(ctx));
  // The wndmailbox hook is just tested here; the work goes through logon_command.
  if (id == 1031 && v.wndmailbox) return logon_command(ctx);
  if (id == 1204 && v.viewlog) return v.viewlog(ctx, mainwnd(ctx));
  if (id == 1023 && v.bbssend) return v.bbssend(ctx, mainwnd(ctx));
  if (id == 1201 && v.memo) return v.memo(ctx, mainwnd(ctx));
  const OMSETUPHOOKS& s = OM_setuphooks;
  if (id == 1052 && s.wndmanual) return s.wndmanual(ctx, mainwnd(ctx));
  if (id == 1206 && s.wnddiag) return s.wnddiag(ctx, mainwnd(ctx));
  if (id == 671 && s.showtutorial) return s.showtutorial(ctx, mainwnd(ctx));
  static const struct { WORD id; const char* entry; } entries[] = {
      {671, "LV_showtutorial"},   {672, "OM_configure"},
      {673, "OM_aboutmodem"},
      {990, "LV_resamplewave"},   {1003, "LV_wndplayfile"},
      {1004, "LV_recordvoicefile"}, {1013, "LV_importwave"},
      {1014, "LV_exportwave"},   {1023, "LV_wndbbssend"},
      {1030, "LV_wndspeakerphone"}, {1031, "LV_wndmailbox"}, {1052, "LV_wndmanual"},
      {1055, "LV_wndspeakerphone"}, {1201, "LB_wndmemo"},    {1204, "LB_wndviewlog"},
      {1206, "OM_wnddiag"},      {1213, "LB_wndsetup"}};
  for (const auto& e : entries)
    if (e.id == id) return OM_missing(ctx, e.entry);
  // Reached by an id that has no name in the list above, so a command newly routed to notbuilt
  // should get an entry there.
  return OM_missing(ctx, "command");
}

ULERROR cm_hold(HULINFO ctx, WORD, LPARAM) { return hold_transmission(ctx); }
ULERROR cm_manualsend(HULINFO ctx, WORD, LPARAM) {
  char name[80] = "";
  SHORT pages = 0;
  ULERROR rc = PD_manualsend(ctx, name, &pages, 0);
  // With no pages the command ends successfully and nothing is handed to the fax sender.
  if (rc == 0 && pages > 0) rc = VP_callhooks.manualsendfax(ctx, name, pages);
  return rc;
}
ULERROR cm_nextfax(HULINFO ctx, WORD, LPARAM) {
  ULERROR rc = PD_viewnextfax(ctx);
  PostMessage(ORM.hWndMain, ORM_REFRESH, 0, 0);
  return rc;
}
ULERROR cm_autoprint(HULINFO ctx, WORD, LPARAM) { return auto_print(ctx); }
ULERROR cm_queuechanged(HULINFO, WORD, LPARAM) {
  PostMessage(ORM.hWndMain, ORM_QUEUECHANGED, 0, 0);
  return 0;
}
// The fax desk's send dialog: for a fax (588), for the working folder
// (635), for the folder's current document (640).
ULERROR fx_send(HULINFO ctx, WORD, LPARAM) {
  // The flag is up just while PD_wndsend runs. Its result is held in rc so that the flag is
  // lowered on the error path as well.
  sendFolderActive = 1;
  ULERROR rc = PD_wndsend(ctx, 3);
  sendFolderActive = 0;
  return rc;
}
ULERROR cm_sendfolder(HULINFO ctx, WORD, LPARAM) {
  UL_errdebug(ctx, "Got KOV_FDFAX message");
  return PD_sendfolder(ctx, 1);
}
ULERROR cm_senddocument(HULINFO ctx, WORD, LPARAM) {
  char name[80] = "";
  ULERROR rc = L2_currentname(ctx, name);
  return rc != 0 ? rc : PD_wnddsend(ctx, name, 0);
}
// 597: the fax queue window becomes the current view.
ULERROR cm_queue(HULINFO ctx, WORD, LPARAM) {
  UL_errdebuglongx(ctx, "Got KOV_FSQUEUE hDlg=", static_cast<DWORD>(ORM.hDlgModeless));
  if (ORM.hDlgModeless) {
    // Sent, not posted: the old view has dealt with WM_CLOSE before its handle is dropped and
    // PD_wndqueue writes the new one into the same field.
    SendMessage(ORM.hDlgModeless, WM_CLOSE, 0, 0);
    ORM.hDlgModeless = 0;
  }
  UL_errdebug(ctx, "Calling PD_wndqueue");
  ULERROR rc = PD_wndqueue(ctx, &ORM.hDlgModeless);
  // 597 has no place in the bar's list and no view button is chosen here. When the last close left
  // the view button at -1, mode 1 presses nothing and just fits the window and sets the focus.
  if (rc == 0) ORM_modelessstate(ctx, 1, ORM.hDlgModeless);
  return rc;
}
ULERROR sy_help(HULINFO ctx, WORD, LPARAM) { return HE_help(ctx, mainwnd(ctx)); }
ULERROR sy_phonebook(HULINFO ctx, WORD, LPARAM) { return PD_phonemain(ctx, nullptr, 0); }
ULERROR sy_cleanup(HULINFO ctx, WORD, LPARAM) { return cleanup_command(ctx); }
ULERROR sy_about(HULINFO ctx, WORD, LPARAM) { return ORM_about(ctx, mainwnd(ctx), 1); }
ULERROR sy_exit(HULINFO, WORD, LPARAM) {
  // Posted so that the command can unwind first: with_status restores the status line before the
  // window starts to close.
  PostMessage(ORM.hWndMain, WM_CLOSE, 0, 0);
  return 0;
}
ULERROR sy_nextwindow(HULINFO ctx, WORD id, LPARAM) {
  // 61504 takes the next window in the z-order, 61520 the previous one. At the end of the order
  // GetWindow gives 0 and the focus stays where it is.
  HWND w = GetWindow(mainwnd(ctx), id == 61504 ? GW_HWNDNEXT : GW_HWNDPREV);
  if (w) SetFocus(w);
  return 0;
}
ULERROR vf_view(HULINFO ctx, WORD id, LPARAM) {
  return view_command(ctx, id, id == 606 ? "LV_wndviewfax" : (id == 1001 ? "LV_wndviewvoice" : "LV_wndviewdata"));
}
ULERROR tk_starttask(HULINFO ctx, WORD, LPARAM) {
  ULERROR rc = ORM_starttask(ctx, 0, SW_SHOWMINNOACTIVE, 1);
  if (rc == 0) taskStarted = 1;
  return rc;
}
// 698: a running viewer is activated, else started.
ULERROR tk_showviewer(HULINFO ctx, WORD, LPARAM) {
  HWND w = 0;
  UL_programcheck(ctx, 1021, &w);
  // The window handle decides, not the return value of UL_programcheck: w still 0 means no running
  // viewer was found, so one is started.
  if (!w) return ORM_startviewer(ctx, SW_SHOW);
  PostMessage(w, WM_USER, 750, 0);
  return 0;
}
// 638: the viewer started minimised; once its window shows, the fax desk
// library goes on with the folder.
ULERROR tk_folderviewer(HULINFO ctx, WORD, LPARAM) {
  if (ULERROR rc = ORM_startviewer(ctx, SW_SHOWMINNOACTIVE)) return rc;
  // A viewer whose window does not show in time is no error here: the command returns 0 and the
  // folder step is skipped.
  return ORM_waitforviewer(ctx) ? L2_maincommand(ctx) : 0;
}
// 693: the viewer asks to be shown (show value in the high word of lParam)
// and to give the focus back to the window in lParam.
ULERROR tk_viewerasks(HULINFO ctx, WORD, LPARAM lp) {
  if (OM_global.DEBUG > 2) UL_errdebuglongx(ctx, "Got KOV_VIEWER msg @", GetTickCount());
  // One lParam serves twice. With 0x00050A3C the show value is 5, and the whole value 0x50A3C is
  // tried as the caller's window, which IsWindow must confirm before it is used.
  ULERROR rc = ORM_startviewer(ctx, static_cast<SHORT>(HIWORD(static_cast<DWORD>(lp))));
  HWND caller = static_cast<HWND>(lp);
  // GetLastActivePopup returns the window itself when it owns no popup, so an open dialog of the
  // caller gets the activation first and its main window otherwise.
  HWND popup = caller && IsWindow(caller) ? GetLastActivePopup(caller) : 0;
  if (popup) {
    UL_errdebuglongx(ctx, "Setting foucs to ", popup);
    PostMessage(popup, WM_USER, 750, 0);
  }
  return rc;
}
ULERROR vf_commprogram(HULINFO ctx, WORD, LPARAM) { return ORM_runcommprogram(ctx); }
ULERROR vf_greeting(HULINFO ctx, WORD, LPARAM) {
  LONG mailbox = 0;
  UL_getparm(ctx, ULPARM_USER, &mailbox);
  return ORM_changegreeting(ctx, mainwnd(ctx), static_cast<SHORT>(mailbox));
}
ULERROR tk_endtask(HULINFO ctx, WORD, LPARAM) {
  ULERROR rc = ORM_endtask(ctx, 0);
  taskStarted = 0;
  return rc;
}
ULERROR tk_activate(HULINFO ctx, WORD id, LPARAM lp) {
  UL_errdebuglongx(ctx, id == 750 ? "Got KOV_ACTIVATE " : "Got KOV_DEACTIVATE ", static_cast<DWORD>(lp));
  // Another program names its window whole; the phone panel names itself
  // by the low word of its handle.
  ORM.hDlgCaller = static_cast<HWND>(lp);
  // The low word is tried when the whole value names no window. If that search finds nothing
  // either, the value as received stays in hDlgCaller.
  if (!IsWindow(ORM.hDlgCaller))
    if (HWND own = ORM_windowofword(LOWORD(static_cast<DWORD>(lp)))) ORM.hDlgCaller = own;
  // 751 ends here with just the caller recorded; 750 also shows the last active popup of the main
  // window and brings the main window to the front.
  if (id == 750) {
    ShowWindow(GetLastActivePopup(ORM.hWndMain), SW_SHOWNORMAL);
    SetForegroundWindow(ORM.hWndMain);
  }
  return 0;
}
ULERROR tk_attach(HULINFO ctx, WORD, LPARAM) { return L2_attachments(ctx); }
// 1030 the dialer, 1055 the speaker phone taken: the phone panel, told 582
// for the speaker phone.
ULERROR vc_phone(HULINFO ctx, WORD id, LPARAM) {
  ULERROR rc = ORM_dospeakerphone(ctx);
  // ORM_dospeakerphone has filled hDlgPhone by now. The message is posted, so the panel gets it
  // after it has been shown; 1030 opens the same panel without it.
  if (!rc && id == ORM_CMDSPEAKERPHONE && ORM.hDlgPhone) PostMessage(ORM.hDlgPhone, WM_COMMAND, 582, 0);
  return rc;
}
// 672: the line is given away while the ports are probed; a confirmed
// port is described at once.
ULERROR sy_configure(HULINFO ctx, WORD id, LPARAM lp) {
  if (!OM_setuphooks.configure) return notbuilt(ctx, id, lp);
  // While FX_busy is set, vc_setup answers with a beep instead of opening the setup.
  FX_busy = 1;
  // Read once and kept, so that stop and startagain stay paired even if the configuration changes
  // TAPIENABLE in between. With TAPI on, neither is called.
  const bool tapi = OM_global.TAPIENABLE != 0;
  ULERROR rc = tapi ? 0 : VP_callhooks.stop(ctx);
  // Starts as not confirmed, so the modem is described only when the hook itself writes 0.
  SHORT result = 1;
  if (!rc) rc = OM_setuphooks.configure(ctx, mainwnd(ctx), &result);
  // Runs even when stop or the configuration failed, so that the line is asked for again on every
  // path. The first error is the one returned; back counts only if nothing failed before it.
  ULERROR back = tapi ? 0 : VP_callhooks.startagain(ctx);
  if (!rc) rc = back;
  if (!rc && result == 0 && !tapi && OM_setuphooks.aboutmodem) OM_setuphooks.aboutmodem(ctx, mainwnd(ctx));
  FX_busy = 0;
  return rc;
}
ULERROR sy_aboutmodem(HULINFO ctx, WORD id, LPARAM lp) {
  if (!OM_setuphooks.aboutmodem) return notbuilt(ctx, id, lp);
  FX_busy = 1;
  ULERROR rc = OM_setuphooks.aboutmodem(ctx, mainwnd(ctx));
  FX_busy = 0;
  return rc;
}
ULERROR vc_setup(HULINFO ctx, WORD id, LPARAM lp) {
  // The beep is the whole answer: 0 comes back and the id counts as handled, so no later link
  // tries it.
  if (FX_busy) {
    MessageBeep(0);
    return 0;
  }
  if (OM_setuphooks.wndsetup) return OM_setuphooks.wndsetup(ctx);
  return notbuilt(ctx, id, lp);
}

// The links of the chain, each with its ids (the first link that owns an
// id runs it, so 710 through the chain is always "queue changed"). The view
// link hands the ids it does not own to the first voice link, that one to
// the second; the task link hands them to the fax link.
const Command kCm[] = {{583, 0, cm_hold},          {597, 5597, cm_queue}, {600, 5600, cm_nextfax},
                       {603, 5603, cm_manualsend},       {635, 5635, cm_sendfolder}, {640, 5640, cm_senddocument},
                       {667, 0, cm_autoprint},      {710, 0, cm_queuechanged}};
const Command kVf[] = {{606, 0, vf_view},     {1001, 0, vf_view},   {1003, 0, notbuilt}, {1004, 0, notbuilt},
                       {1005, 0, vf_greeting},   {1019, 0, vf_commprogram},  {1031, 0, notbuilt}};
// 1022 is a view command like 606 and 1001 but is listed here, so it reaches vf_view through
// ORM_voicecommand1.
const Command kVoice1[] = {{1013, 0, notbuilt}, {1014, 0, notbuilt}, {1022, 0, vf_view}, {1023, 0, notbuilt},
                           {1030, 0, vc_phone}, {1052, 0, notbuilt}, {1055, 0, vc_phone}};
const Command kVoice2[] = {{990, 0, notbuilt},   {1201, 0, notbuilt},  {1204, 0, notbuilt},  {1206, 0, notbuilt},
                           {1213, 0, vc_setup}};
const Command kSy[] = {{591, 5591, sy_phonebook},  {661, 5661, sy_help},     {665, 5665, sy_about},
                       {666, 5666, sy_cleanup}, {671, 5671, notbuilt},    {672, 5672, sy_configure},
                       {673, 5673, sy_aboutmodem},  {61504, 0, sy_nextwindow}, {61520, 0, sy_nextwindow},
                       {61536, ORM_STATUSEND, sy_exit}};
// tk_starttask runs for a caller that uses ORM_taskcommand directly, because in the chain kCm owns
// 710 first.
const Command kTask[] = {{710, 5710, tk_starttask}, {720, 5720, tk_endtask}, {750, 0, tk_activate},
                         {751, 0, tk_activate}};
// The text is often the id plus 5000, but not as a rule: 638 shows 5632 and 698 shares 5693 with
// 693.
const Command kFax[] = {{588, 5588, fx_send},   {630, 5630, tk_attach},
                        {638, 5632, tk_folderviewer}, {693, 5693, tk_viewerasks},   {698, 5693, tk_showviewer}};

// Runs id when the table owns it (handled 1), under its status text.
template <size_t N>
ULERROR run_table(HULINFO ctx, const Command (&table)[N], WORD id, LPARAM lp, SHORT* handled) {
  *handled = 0;
  for (const Command& c : table) {
    // The first match ends the search, and it is marked handled before it runs. A command that
    // fails is therefore still owned, and the links that look at the flag do not pass it on.
    if (c.id != id) continue;
    *handled = 1;
    return with_status(ctx, c.status, [&] { return c.run(ctx, id, lp); });
  }
  return 0;
}

// A link's error traced under its name.
ULERROR traced(HULINFO ctx, const char* label, ULERROR rc) {
  // Each level traces the error again. A failing 1030 is reported as ORM_voicecommand1, then
  // ORM_vfcommand, then ORM_command, which shows the path it took.
  if (rc) UL_errmsg(ctx, label, rc);
  return rc;
}

ULERROR ORM_cmcommand(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled) {
  return traced(ctx, "ORM_cmcommand", run_table(ctx, kCm, id, lp, handled));
}

ULERROR ORM_vfcommand(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled) {
  ULERROR rc = run_table(ctx, kVf, id, lp, handled);
  if (!*handled) rc = ORM_voicecommand1(ctx, id, lp, handled);
  if (rc) {
    UL_errmsg(ctx, "ORM_vfcommand", rc);
    // Applies to an error from the voice links too, not just from the view ids: the current view
    // is forgotten, its button released and the placement restored if allowed.
    ORM_modelessstate(ctx, 2, 0);
  }
  return rc;
}

ULERROR ORM_sycommand(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled) {
  return traced(ctx, "ORM_sycommand", run_table(ctx, kSy, id, lp, handled));
}

}  // namespace

// Set after a successful start, but cleared by tk_endtask whatever ORM_endtask returns.
SHORT taskStarted = 0;

ULERROR ORM_taskcommand(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled) {
  ULERROR rc = run_table(ctx, kTask, id, lp, handled);
  if (!*handled) rc = ORM_faxcommand(ctx, id, lp, handled);
  return traced(ctx, "ORM_taskcommand", rc);
}

ULERROR ORM_voicecommand1(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled) {
  ULERROR rc = run_table(ctx, kVoice1, id, lp, handled);
  // Returns without a trace of its own, so an error from the second voice link is first reported
  // by ORM_vfcommand when it came through the chain.
  if (!*handled) return ORM_voicecommand2(ctx, id, lp, handled);
  return traced(ctx, "ORM_voicecommand1", rc);
}

ULERROR ORM_voicecommand2(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled) {
  return run_table(ctx, kVoice2, id, lp, handled);
}

ULERROR ORM_faxcommand(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled) {
  return run_table(ctx, kFax, id, lp, handled);
}

ULERROR ORM_command(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled) {
  *handled = 0;
  // The order settles who runs an id listed twice, as 710 is. Each link resets the handled flag
  // itself, so a miss in one leaves nothing behind for the next.
  for (auto link : {ORM_cmcommand, ORM_vfcommand, ORM_sycommand, ORM_taskcommand}) {
    const ULERROR rc = link(ctx, id, lp, handled);
    if (rc) UL_errmsg(ctx, "ORM_command", rc);
    if (rc || *handled) return rc;
  }
  // Reached when no table owns the id; the trace gives the number, which the error code alone
  // would not.
  UL_errdebugint(ctx, "ofr ORM_command id=", id);
  UL_errmsg(ctx, "ORM_command", ORMERR_UNKNOWNCMD);
  return ORMERR_UNKNOWNCMD;
}

// The list ends at its first 0, so 0 itself is never found. 1001 gives 0, 588 gives 4, and an id
// without a button gives -1.
LONG ORM_buttonindex(WORD id) {
  for (int i = 0; i < 20 && kButtons[i] >= 1; ++i)
    if (kButtons[i] == id) return i;
  return -1;
}

ULERROR ORM_setmenustates(HULINFO ctx, HMENU menu) {
  SHORT flag = 1;
  // One flag governs both folder commands, 635 and 640. It starts at 1, so they stay enabled
  // unless the call changes it.
  L2_menuflag(ctx, 630, 631, &flag);
  EnableMenuItem(menu, 635, flag ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(menu, 640, flag ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(menu, 600, faxNew ? MF_ENABLED : MF_GRAYED);
  CheckMenuItem(menu, 601, MF_UNCHECKED);
  CheckMenuItem(menu, 602, MF_UNCHECKED);
  CheckMenuItem(menu, 667, OM_global.AUTOPRINT >= 1 ? MF_CHECKED : MF_UNCHECKED);
  // Must stay the same test as in hold_transmission: 0 and 1 show the check mark, 2 and 3 do not.
  SHORT o = OM_global.SENDRECVOPTION;
  CheckMenuItem(menu, 583, o == 0 || o == 1 ? MF_CHECKED : MF_UNCHECKED);
  EnableMenuItem(menu, 590, faxAux ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(menu, 597, totalCount ? MF_ENABLED : MF_GRAYED);
  return 0;
}

ULERROR ORM_dospeakerphone(HULINFO ctx) {
  DWORD w = 0;
  if (ULERROR rc = UL_gethandle(ctx, &w, ORM_HANDLEMAIN)) return rc;
  // Tested before the main window is hidden, so a missing panel is reported with the window still
  // in place.
  if (!OM_viewhooks.speakerphone) return OM_missing(ctx, "LV_wndspeakerphone");
  const HWND main = static_cast<HWND>(w);
  if (OM_global.DEBUG == 0) ShowWindow(main, SW_HIDE);
  UL_errdebuglongx(ctx, "dospkph hwnd=", w);
  if (ULERROR rc = OM_viewhooks.speakerphone(ctx, main, &ORM.hDlgPhone)) return rc;
  // Keeps ORM_fitmodeless and ORM_restoreplacement from resizing the main window until the flag is
  // cleared again.
  ORM_setkeepsize(1);
  ShowWindow(ORM.hDlgPhone, SW_SHOW);
  return 0;
}

ULERROR ORM_vfhook(HULINFO) { return 0; }

ULERROR ORM_adjust(HULINFO ctx) {
  // Copies, because UL_setparm takes the address of a SHORT. The chain below stops at the first
  // error: if DE_adjustparm fails, the earlier steps have already taken effect, while
  // PD_adjustparm and the title are skipped.
  SHORT level = OM_global.DEBUG, trace = OM_global.SAVEDEBUG, err = ORM_prefs.errTrace;
  ULERROR rc = UL_setparm(ctx, ULPARM_DEBUGLEVEL, &level);
  if (!rc) rc = UL_setparm(ctx, ULPARM_TRACEFLAG, &trace);
  if (!rc) rc = UL_setparm(ctx, ULPARM_ERRTRACE, &err);
  if (!rc) rc = UT_adjustparm(ctx);
  if (!rc) rc = L2_settingschanged(0);
  if (!rc) rc = DE_adjustparm(ctx);
  if (!rc) rc = PD_adjustparm(ctx, 0, nullptr);
  if (!rc) rc = ORM_settitle(ctx);
  if (rc) UL_errmsg(ctx, "ORM_adjust", rc);
  return rc;
}
