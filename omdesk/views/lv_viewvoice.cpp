// The voice message viewer (template 4870, "Incoming Voice Messages"): the
// list of the voice messages of the mailbox filter, newest first; Play,
// Prev and Next through the local voice device, Stop, Delete with the
// message's files, Save a copy, the play volume, and the switch to the fax
// viewer. Prev, Next and list clicks during a play stop it and are carried
// out when it has ended.
#include "lvviews.h"
#include "lvdialog.h"

#include "kovbd.h"
#include "kovdlg.h"
#include "kovut.h"
#include "kovux.h"
#include "lbsetup.h"
#include "omsupport.h"
#include "kovlang_ids.h"

#include <cstdio>
#include <cstring>
#include <string>

// The list box and g_voicelines are filled together by LV_currentvoc, so line n and entry n are
// the same message, and LV_currentvoice is the index into both. A play runs inside LV_playfile,
// which dispatches messages, so command and tick are entered again before play returns; they talk
// to it through VP_devdata.localbusy, LV_usercommand and g_pending. For the same reason records
// are copied before any call that may redraw the list, and the log is read again before it is
// changed. Errors of command and init_viewer come back to WN_lvviewvoice, which resets the play
// state and shows them.
SHORT LV_currentvoice = 0;

namespace {

// Both timers end in tick, which does not look at the timer's id: it decides by playing() whether
// to move the meter or to refresh the list.
constexpr UINT_PTR kPoll = 1005, kProgress = 1006;
constexpr WORD kVolumeText = 156, kSpin = 157, kMeter = 158, kList = 150, kPrev = 131, kPlay = 236, kNext = 133,
               kDelete = 135, kStop = 237, kSave = 134, kHelp = 4, kDone = 5, kGetFax = 23001;

// Set by LV_wndviewvoice before the window is created, because WM_INITDIALOG already needs it.
HULINFO g_ctx = 0;
SHORT g_skipspin = 0;
// Zero means nothing is waiting. There is one slot, so the last command given during a play
// replaces the one before.
WORD g_pending = 0;  // a command deferred during a play
LPARAM g_pendinglp = 0;
LONG g_duration = 0;  // tenths of a second
char g_played[80] = "", g_new[80] = "";
std::vector<VLOGREC> g_voicelines;  // the record of each line, as the list was drawn
unsigned g_voicedrawn = 0;          // the tables' generation the list was drawn at

bool playing() { return VP_devdata.localbusy != 0; }

// Sets the buttons for a viewer at rest. With three lines and LV_currentvoice 0, Prev is off and
// Next on; at 2 it is the other way round.
void enable_buttons(HWND d) {
  const SHORT n = static_cast<SHORT>(g_voicelines.size());
  for (int id : {kHelp, kDone, kList, kSpin}) LV_enableitem(d, id, true);
  if (!OM_global.PLAYVOLUMESUPPORT) LV_enableitem(d, kSpin, false);
  for (int id : {kPlay, kSave, kDelete}) LV_enableitem(d, id, n != 0);
  LV_enableitem(d, kPrev, n != 0 && LV_currentvoice != 0);
  // The test of n is needed here: in an empty list 0 != -1 holds, and Next would be enabled with
  // nothing to go to.
  LV_enableitem(d, kNext, n != 0 && LV_currentvoice != n - 1);
}

// Puts the window into its playing state. Prev, Next and the list stay enabled, since they are
// deferred during a play. An early return leaves the buttons half switched; play calls play_end on
// errors too, which sets them back.
ULERROR play_start(HULINFO ctx, HWND d, const char* file) {
  SendDlgItemMessage(d, kList, LB_SETCURSEL, static_cast<WPARAM>(LV_currentvoice), 0);
  LV_enableitem(d, kStop, true);
  for (int id : {kPlay, kDone, kHelp, kSave, kDelete, kSpin}) LV_enableitem(d, id, false);
  g_duration = 0;
  if (ULERROR rc = LV_fileduration(ctx, file, &g_duration)) return rc;
  UL_errdebuglong(ctx, "duration ( .1 sec)=", g_duration);
  SendDlgItemMessage(d, kMeter, KOVMETER_SETPOS, 0, 0);
  if (!SetTimer(d, kProgress, 100, nullptr)) return LVERR_NOTIMER;
  SetFocus(GetDlgItem(d, kStop));
  return 0;
}

// Also called by WN_lvviewvoice after errors with no play running, so each step must do no harm
// then. The buttons are set before the focus moves, so that Play is enabled again when it receives
// it.
void play_end(HWND d) {
  VP_devdata.localbusy = 0;
  VP_devdata.localstart = 0;
  KillTimer(d, kProgress);
  LV_enableitem(d, kStop, false);
  SendDlgItemMessage(d, kMeter, KOVMETER_SETPOS, 0, 0);
  enable_buttons(d);
  SetFocus(GetDlgItem(d, kPlay));
}

// The selected line's record, or null.
VLOGREC* selected(HWND d) { return LV_lineofrecord(GetDlgItem(d, kList), g_voicelines); }

// VOICE.LOG's record of the line's message, read again; same is false when
// the record there is no longer that message (another file, deleted).
ULERROR still_logged(HULINFO ctx, const VLOGREC* rec, VLOGREC* logged, bool* same) {
  *same = false;
  const ULERROR rc = VQ_findrecord(ctx, LV_network(ctx), rec->recordnum, logged);
  // A log made shorter (or a broken record there) no longer holds it.
  if (rc == ULERR_READ || rc == VQERR_RLOGCORRUPT) return 0;
  // Other errors go to the caller, with same still false.
  if (rc) return rc;
  *same = logged->status != 'D' && std::strncmp(logged->voicefile, rec->voicefile, sizeof rec->voicefile) == 0;
  return 0;
}

// Folder and name are joined with nothing between them, so the folder has to end in its separator.
// The caller's buffer must hold VP_FILENAMELEN characters.
ULERROR message_file(HULINFO ctx, const VLOGREC* rec, char* file) {
  char folder[UL_PATHSIZE] = {};
  if (ULERROR rc = FQ_getrecvdir(ctx, LV_network(ctx), rec->mailbox, folder)) return rc;
  std::snprintf(file, VP_FILENAMELEN, "%s%s", folder, rec->voicefile);
  return 0;
}

// A list box has no message to replace a line, so the line is deleted and inserted at the same
// index, and selected again because the deletion drops the selection. The text is formatted first,
// so a failure there leaves the list as it was.
ULERROR LV_updatevoiceline(HULINFO ctx, HWND d, const VLOGREC* rec, SHORT index) {
  std::string line;
  if (ULERROR rc = LV_formatvoiceline(ctx, d, rec, &line)) return rc;
  SendDlgItemMessage(d, kList, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  SendDlgItemMessage(d, kList, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line.c_str()));
  SendDlgItemMessage(d, kList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  return 0;
}

// Plays the selected message and returns only when the play has ended. A message played for the
// first time is then marked in three places: the log, LV_voicetable and the drawn line.
ULERROR play(HULINFO ctx, HWND d) {
  LV_remotestoptimer(ctx);
  UL_errdebug(ctx, "start replay");
  LV_lockviewbuffers(ctx);
  VLOGREC* line = selected(d);
  if (!line) return LV_unlockviewbuffers(ctx);
  // A copy: the play dispatches messages, and the list may be drawn anew.
  VLOGREC shown = *line;
  VLOGREC* rec = &shown;
  // Taken from the list box, as selected() does, so that the index and the copied record belong
  // together.
  LV_currentvoice = static_cast<SHORT>(SendDlgItemMessage(d, kList, LB_GETCURSEL, 0, 0));
  char file[VP_FILENAMELEN] = {};
  ULERROR rc = message_file(ctx, rec, file);
  if (!rc) {
    UL_errdebugstring(ctx, "filename=", file);
    UL_errdebugint(ctx, "localoutput=", OM_global.LOCALOUTPUT);
    rc = play_start(ctx, d, file);
  }
  // Starts as not played, so a failure before the device is reached neither marks the message nor
  // carries out a deferred command.
  SHORT notplayed = 1;
  if (!rc) {
    // Set before LV_playfile, because the messages it dispatches ask playing() whether to defer.
    // The stop and the deferred command of an earlier play are cleared here as well, so that they
    // do not act on this one.
    VP_devdata.localbusy = 1;
    LV_usercommand = 0;
    g_pending = 0;
    rc = LV_playfile(ctx, d, file, OM_global.LOCALOUTPUT, &notplayed);
    UL_errdebugint(ctx, "play result=", static_cast<SHORT>(rc));
    UL_errdebugint(ctx, "notplayed=", notplayed);
    LV_remotestarttimer(ctx);
  }
  play_end(d);
  if (!rc && !notplayed) {
    // A message already marked needs no write to the log and no new line.
    if (rec->flag[0] != 'X') {
      rec->flag[0] = 'X';
      VLOGREC logged{};
      bool same = false;
      // The play can last long enough for the log to change. Marking by record number alone could
      // then set the flag of another message.
      rc = still_logged(ctx, rec, &logged, &same);
      if (!rc && same) rc = LV_markvoiceplayed(ctx, rec->recordnum);
      // Found by record number and not by the index in the table, since the table may have been
      // loaded anew during the play.
      for (int i = 0; !rc && same && LV_voicetable && i < LV_totalvoice; ++i)
        if (LV_voicetable[i].recordnum == rec->recordnum) LV_voicetable[i].flag[0] = 'X';
      // A redraw during the play may have moved the message to another line. The line is replaced
      // only if it still shows this record; otherwise the flag set in the table appears at the
      // next drawing.
      const size_t at = static_cast<size_t>(LV_currentvoice);
      if (!rc && same && at < g_voicelines.size() && g_voicelines[at].recordnum == rec->recordnum) {
        g_voicelines[at].flag[0] = 'X';
        rc = LV_updatevoiceline(ctx, d, rec, LV_currentvoice);
      }
    }
    if (!rc && g_pending) {
      // Posted, not called, so that this play returns and gives up its lock before Prev or Next
      // starts another one.
      PostMessage(d, WM_COMMAND, g_pending, g_pendinglp);
      g_pending = 0;
    }
  }
  if (notplayed) g_pending = 0;
  LV_unlockviewbuffers(ctx);
  return rc;
}

// Removes the record from the table; when it is not there any more (another
// viewer or a call changed the log) the table is loaded anew instead.
ULERROR drop_record(HULINFO ctx, SHORT mailbox, LONG recordnum) {
  LV_recount = 1;
  if (LV_droprecord(LV_voicetable, &LV_totalvoice, recordnum, mailbox)) return 0;
  UL_errdebugint(ctx, "delete totalvoice=", LV_totalvoice);
  // The table now has other contents, so a list drawn at the earlier generation can be told to be
  // out of date.
  ++LV_tablegeneration;
  return LV_loadalllog(ctx, 0, LV_TABLEMAX, LV_voicetable, &LV_totalvoice);
}

// Asks first, then checks the log, deletes, and redraws the list from the table. No selection, or
// any answer but 0, ends it without a change and without an error.
ULERROR delete_selected(HULINFO ctx, HWND d) {
  UL_errdebug(ctx, "start delete");
  // The message the user chose: the question's loop runs the list's tick,
  // and the list may be drawn anew before the answer.
  const VLOGREC* line = selected(d);
  if (!line) return 0;
  const VLOGREC chosen = *line;
  SHORT answer = 1;
  if (ULERROR rc = UL_messagebox(ctx, "KOVLANG", IDS_DELETEMESSAGE, &answer)) return rc;
  if (answer != 0) return 0;
  LV_lockviewbuffers(ctx);
  // The log's own record says whose message it is now, and whether it is
  // still the message chosen; when it is not, nothing is deleted and the
  // list shows the log as it is now.
  const LONG recordnum = chosen.recordnum;
  VLOGREC logged{};
  bool same = false;
  ULERROR rc = still_logged(ctx, &chosen, &logged, &same);
  // -1 says that the log no longer holds the chosen message. The deletion is then skipped, but
  // drop_record still runs to bring the table up to date.
  const SHORT mailbox = same ? logged.mailbox : SHORT{-1};
  if (!rc && same) rc = LV_deletevoicemessage(ctx, recordnum);
  if (!rc) rc = drop_record(ctx, mailbox, recordnum);
  LV_unlockviewbuffers(ctx);
  if (!rc) rc = LV_currentvoc(ctx, d);
  return rc;
}

// Copies the selected message's file to a place the user chooses. Each step runs only if those
// before it succeeded, so the file dialog does not open for a source that could not be read.
ULERROR save_selected(HULINFO ctx, HWND d) {
  UL_errdebug(ctx, "start save as");
  LV_lockviewbuffers(ctx);
  ULERROR rc = 0;
  if (const VLOGREC* line = selected(d)) {
    // A copy: the file dialog's loop runs the list's tick, which may draw
    // the list anew.
    const VLOGREC shown = *line;
    const VLOGREC* rec = &shown;
    char source[VP_FILENAMELEN] = {};
    rc = message_file(ctx, rec, source);
    if (!rc) UL_errdebugstring(ctx, "filename=", source);
    VOICEFILE info{};
    bool wave = false;
    if (!rc) {
      if (OM_global.WAVESUPPORT) {
        WAVEFILE wf{};
        // Whatever is wrong with the header, the user is told of a bad voice file.
        rc = UL_wfreadheader(ctx, source, &wf) ? LVERR_BADVOICE : 0;
        wave = true;
      } else {
        rc = LV_getvoicefileinfo(ctx, source, &info);
      }
    }
    char title[UL_PATHSIZE] = "Save Voice Message File";
    char target[VP_FILENAMELEN] = {};
    if (!rc) rc = LV_loadstring(ctx, title, IDS_SAVEVOICE);
    if (!rc) rc = UL_getpathname(ctx, target, ULPATH_BASE);
    // The bound is the room left in target less one for the closing null, which strncat writes in
    // addition to the characters it copies.
    if (!rc) std::strncat(target, "DATA\\", sizeof target - std::strlen(target) - 1);
    SHORT index = 0;
    if (!rc) rc = LV_savefile(ctx, d, target, wave ? ".WAV" : LV_voiceext, title, wave ? IDS_WAVFILTER : IDS_VOXFILTER, &index);
    if (!rc) rc = UL_copyfile(ctx, target, source);
    if (!rc) rc = UL_displaymessage(ctx, "KOVLANG", IDS_FILESAVED);
    // Leaving the file dialog is no error. Passed on, the code would send WN_lvviewvoice through
    // its error path, which resets the play state and moves the focus to Play.
    if (rc == LVERR_CANCELLED) rc = 0;
  }
  LV_unlockviewbuffers(ctx);
  return rc;
}

// Runs within WM_INITDIALOG. The first drawing of the list comes last, since LV_currentvoc also
// sets the buttons by what the list holds.
ULERROR init_viewer(HULINFO ctx, HWND d) {
  VP_devdata.localbusy = 0;
  VP_devdata.localstart = 0;
  if (!SetTimer(d, kPoll, 1000, nullptr)) return LVERR_NOTIMER;
  LV_greenonblack(d, kVolumeText);
  LV_enableitem(d, kStop, false);
  SendDlgItemMessage(d, kSpin, KOVSPIN_SETRANGE, 0, MAKELONG(0, 100));
  SendDlgItemMessage(d, kSpin, KOVSPIN_SETVALUE, static_cast<WPARAM>(OM_global.PLAYVOLUME), 0);
  SetDlgItemInt(d, kVolumeText, static_cast<UINT>(OM_global.PLAYVOLUME), FALSE);
  // The meter counts to 100 because tick gives it a percentage.
  SendDlgItemMessage(d, kMeter, KOVMETER_SETRANGE, 100, 0);
  SendDlgItemMessage(d, kMeter, KOVMETER_SETPOS, 0, 0);
  LV_placeviewer(ctx, d);
  ULERROR rc = LV_currentvoc(ctx, d);
  if (!OM_global.PLAYVOLUMESUPPORT) LV_enableitem(d, kSpin, false);
  return rc;
}

void tick(HULINFO ctx, HWND d) {
  // WN_lvviewvoice clears LV_refreshing after an error; left set, it would stop both the meter and
  // the list's refresh.
  if (LV_refreshing) return;
  if (playing()) {
    // play sets 1 before it calls LV_playfile; the meter moves only once the value is 2.
    if (VP_devdata.localbusy != 2) return;
    LONG pos = 0;
    // Milliseconds divided by tenths of a second give percent directly: 2000 ms into a message of
    // 50 tenths is 2000 / 50 = 40. A duration of 0 is kept out of the division, and the meter then
    // stays at 0.
    if (VP_devdata.localstart && g_duration > 0)
      pos = static_cast<LONG>(GetTickCount() - VP_devdata.localstart) / g_duration;
    // The clock can run past the stated duration, so the result is held between 0 and 100.
    pos = pos < 0 ? 0 : pos > 100 ? 100 : pos;
    SendDlgItemMessage(d, kMeter, KOVMETER_SETPOS, static_cast<WPARAM>(pos), 0);
    return;
  }
  LV_viewertick(ctx, d, LV_currentvoc, g_voicedrawn);
}

// Prev, Next and the list while a play runs: remembered, and the play stops.
bool deferred(WORD id, LPARAM lp) {
  if (!playing()) return false;
  // Two clicks on Next during one play leave a single Next waiting, not two.
  g_pending = id;
  g_pendinglp = lp;
  LV_usercommand = 102;
  return true;
}

// A result other than 0 makes WN_lvviewvoice take its error path, so a command with nothing to do
// returns 0.
ULERROR command(HULINFO ctx, HWND d, WORD id, WORD code, LPARAM lp) {
  switch (id) {
    case 2:
    case kDone:
      LV_closeviewer(d);
      return LV_remotedisable(ctx);
    case kHelp:
      return UL_winhelp(ctx, d, 1001);
    case kPrev:
    case kNext: {
      if (deferred(id, 0)) return 0;
      UL_errdebug(ctx, id == kPrev ? "start prev" : "start next");
      // At either end the index stays where it is, and the same line is played again.
      if (id == kPrev && LV_currentvoice > 0) --LV_currentvoice;
      if (id == kNext && LV_currentvoice < static_cast<SHORT>(g_voicelines.size()) - 1) ++LV_currentvoice;
      // play reads its message from the list box's selection, so the selection must move first.
      // LB_SETCURSEL sends no LBN_SELCHANGE, so this does not come back as a list command.
      SendDlgItemMessage(d, kList, LB_SETCURSEL, static_cast<WPARAM>(LV_currentvoice), 0);
      enable_buttons(d);
      return play(ctx, d);
    }
    case kSave:
      return save_selected(ctx, d);
    case kDelete:
      return delete_selected(ctx, d);
    case kList: {
      if (deferred(kList, lp)) return 0;
      if (code != LBN_SELCHANGE && code != LBN_DBLCLK) return 0;
      const LRESULT line = SendDlgItemMessage(d, kList, LB_GETCURSEL, 0, 0);
      // LB_GETCURSEL gives LB_ERR, which is -1, when no line is selected.
      if (line < 0) return 0;
      LV_currentvoice = static_cast<SHORT>(line);
      enable_buttons(d);
      return code == LBN_DBLCLK ? play(ctx, d) : 0;
    }
    case kSpin:
      if (code == 1) LV_volumechanged(d, kSpin, kVolumeText, &g_skipspin, &OM_global.PLAYVOLUME);
      return 0;
    case kPlay:
      return play(ctx, d);
    case kStop:
      UL_errdebug(ctx, "stop");
      return LV_requeststop(ctx, d);
    case kGetFax:
      LV_closeviewer(d);
      if (LV_panelwindow) PostMessage(LV_panelwindow, WM_COMMAND, 532, 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// Only asks for the stop: the buttons and the busy state are reset by play_end once LV_playfile
// has returned. The progress timer ends at once, so the meter does not move on in between.
ULERROR LV_requeststop(HULINFO, HWND viewer) {
  LV_usercommand = 102;
  KillTimer(viewer, kProgress);
  return 0;
}

// Builds a line of date and time, duration, mailbox name, status and caller's number. The window
// is needed for its device context, with which LV_addfield works.
ULERROR LV_formatvoiceline(HULINFO ctx, HWND viewer, const VLOGREC* rec, std::string* line) {
  // The two words are loaded once and kept; an empty g_played means not yet. The English words are
  // put in before the load, whose result is not checked.
  if (!g_played[0]) {
    std::snprintf(g_played, sizeof g_played, "Played");
    std::snprintf(g_new, sizeof g_new, "New");
    UL_loadmessage(ctx, g_played, "KOVLANG", IDS_PLAYED);
    UL_loadmessage(ctx, g_new, "KOVLANG", IDS_NEW);
  }
  char name[24] = {};
  ULERROR rc = LV_mailboxname(ctx, rec->mailbox, name);
  // Returns before GetDC. From there on errors are carried in rc, so that ReleaseDC is always
  // reached.
  if (rc) return rc;
  HDC dc = GetDC(viewer);
  char date[16] = {}, time[16] = {};
  UL_tmstructto24simple(date, time, &rec->time);
  const std::string when = std::string(date) + " " + time;
  char duration[16];
  std::snprintf(duration, sizeof duration, "%5u", static_cast<unsigned>(rec->duration));
  const SHORT* t = OM_global.LVTABS;
  line->clear();
  const char* status = rec->flag[0] == 'X' ? g_played : g_new;
  if (!rc) rc = LV_addfield(ctx, dc, line, when.c_str(), t[0]);
  // LVTABS holds positions from the line's start, so a column's width is the difference of two
  // neighbours: with tabs at 80 and 120 the duration gets 40.
  if (!rc) rc = LV_addfield(ctx, dc, line, duration, static_cast<SHORT>(t[1] - t[0]));
  if (!rc) rc = LV_addfield(ctx, dc, line, name, static_cast<SHORT>(t[2] - t[1]));
  if (!rc) rc = LV_addfield(ctx, dc, line, status, static_cast<SHORT>(t[3] - t[2]));
  if (!rc) *line += rec->callernumber;
  ReleaseDC(viewer, dc);
  return rc;
}

ULERROR LV_currentvoc(HULINFO ctx, HWND d) {
  LV_lockviewbuffers(ctx);
  INT tabs[4] = {OM_global.LVTABS[0], OM_global.LVTABS[1], OM_global.LVTABS[2], OM_global.LVTABS[3]};
  SendDlgItemMessage(d, kList, LB_SETTABSTOPS, 4, reinterpret_cast<LPARAM>(tabs));
  // Read before LB_RESETCONTENT, which drops the selection.
  const LRESULT chosen = SendDlgItemMessage(d, kList, LB_GETCURSEL, 0, 0);
  SendDlgItemMessage(d, kList, LB_RESETCONTENT, 0, 0);
  ULERROR rc = 0;
  LV_displayvoice = 0;
  std::vector<VLOGREC> was;
  // The old records are kept so that LV_lineofsame can look for the message that was selected,
  // whose line number may have changed.
  was.swap(g_voicelines);
  g_voicedrawn = LV_tablegeneration;
  for (int i = 0; LV_voicetable && i < LV_totalvoice && !rc; ++i) {
    const VLOGREC& r = LV_voicetable[i];
    // A filter of 0 shows all mailboxes.
    if (LV_mailboxfilter != 0 && r.mailbox != LV_mailboxfilter) continue;
    std::string line;
    rc = LV_formatvoiceline(ctx, d, &r, &line);
    if (rc) break;
    SendDlgItemMessage(d, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    LV_indexlist[LV_displayvoice++] = static_cast<SHORT>(i);
    g_voicelines.push_back(r);
  }
  UL_errdebugint(ctx, "currenttotalvoice=", LV_displayvoice);
  LV_showcount(d, 164, LV_displayvoice);
  LV_currentvoice = LV_lineofsame(chosen, was, g_voicelines, LV_currentvoice);
  if (LV_displayvoice) {
    // Keeps the index within a list that has become shorter: index 4 with four lines left becomes
    // 3.
    if (LV_currentvoice > LV_displayvoice - 1) LV_currentvoice = static_cast<SHORT>(LV_displayvoice - 1);
    if (LV_currentvoice < 0) LV_currentvoice = 0;
    UL_errdebugint(ctx, "LV_currentvoc=", LV_currentvoice);
    SendDlgItemMessage(d, kList, LB_SETCURSEL, static_cast<WPARAM>(LV_currentvoice), 0);
  }
  SHORT v = 0;
  LV_countfiltered(&v, &LV_displayfax, &LV_displaydata);
  LV_showcount(d, 162, LV_displayfax);
  LV_showcount(d, 160, LV_displaydata);
  enable_buttons(d);
  LV_unlockviewbuffers(ctx);
  return rc;
}

// Removes the files first and marks the record after. The results of UL_remove are not checked, so
// a file that is already gone does not keep the record from being marked.
ULERROR LV_deletevoicemessage(HULINFO ctx, LONG recordnum) {
  VLOGREC rec{};
  ULERROR rc = VQ_findrecord(ctx, LV_network(ctx), recordnum, &rec);
  if (rc) return rc;
  char file[VP_FILENAMELEN] = {};
  if ((rc = message_file(ctx, &rec, file)) != 0) return rc;
  UL_errdebugstring(ctx, "removing ", file);
  UL_remove(file);
  UL_remove(LV_withext(file, ".WAV").c_str());
  rec.status = 'D';
  rec.flag[0] = 'X';
  if ((rc = VQ_vlogchangestatus(ctx, LV_network(ctx), &rec)) != 0) return rc;
  // This is -1 in 32 bits: added to 5 it wraps round to 4.
  const DWORD minus = 0xFFFFFFFFu;
  BD_writecount(ctx, BD_NEWVOICEDELTA, rec.mailbox, &minus);
  return 0;
}

// Reads the log's own record and changes only its flag, so the other fields are written back as
// the log has them and not from a viewer's older copy.
ULERROR LV_markvoiceplayed(HULINFO ctx, LONG recordnum) {
  UL_errdebuglong(ctx, "recordnum=", recordnum);
  VLOGREC rec{};
  ULERROR rc = VQ_findrecord(ctx, LV_network(ctx), recordnum, &rec);
  if (rc) return rc;
  rec.flag[0] = 'X';
  return VQ_vlogchangestatus(ctx, LV_network(ctx), &rec);
}

// A handled message returns TRUE from its case; a break with rc set leads to the shared error path
// below the switch.
INT_PTR WN_lvviewvoice(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = g_ctx;
  ULERROR rc = 0;
  switch (msg) {
    case WM_INITDIALOG:
      rc = init_viewer(ctx, d);
      if (rc) break;
      return TRUE;
    case WM_COMMAND:
      rc = command(ctx, d, LOWORD(wp), HIWORD(wp), lp);
      if (rc) break;
      return TRUE;
    case WM_TIMER:
      tick(ctx, d);
      return TRUE;
    case WM_DESTROY:
      KillTimer(d, kProgress);
      // The poll timer is handed over to be ended here; the progress timer is this viewer's own
      // and is killed above.
      LV_viewerdestroyed(d, &LV_voiceshown, kPoll);
      return TRUE;
    default: {
      INT_PTR answer = FALSE;
      if (LV_viewermessage(ctx, d, msg, wp, 29, &LV_voiceshown, &answer)) return answer;
      if (LV_mediamessage(d, msg, wp)) return TRUE;
      return UX_ncmsgproc(d, msg, wp, lp);
    }
  }
  LV_refreshing = 0;
  play_end(d);
  // A cancelled action resets the window like an error but shows no message.
  if (rc != LVERR_CANCELLED) UT_errdisplay(ctx, rc);
  return FALSE;
}

// Opens the viewer for the mailbox given by the user parameter. The shared flags are reset before
// the window exists, because its first messages already depend on them.
ULERROR LV_wndviewvoice(HULINFO ctx, HWND owner, SHORT* filter, SHORT* zero, HWND* viewer) {
  LV_recount = 0;
  LONG user = 0;
  ULERROR rc = UL_getparm(ctx, ULPARM_USER, &user);
  LV_mailboxfilter = static_cast<SHORT>(user);
  g_skipspin = 1;
  LV_usercommand = 0;
  LV_closing = 0;
  LV_refreshing = 0;
  if (!rc) rc = LV_loadviewbuffers(ctx);
  HWND w = 0;
  if (!rc) {
    UL_errdebug(ctx, "before playabortopen");
    g_ctx = ctx;
    // Asked as the viewer always has; the answer changes nothing here.
    SHORT callerid = 0;
    rc = LV_checkfeature(ctx, LV_FEATURECALLERID, &callerid);
  }
  if (!rc) rc = LV_createviewer(ctx, owner, IDD_VIEWVOICE, WN_lvviewvoice, &LV_voiceshown, &w);
  if (viewer) *viewer = w;
  if (rc) {
    UL_errmsg(ctx, "LV_wndviewvoice", rc);
    // A window may already exist when an error is reported, so it is taken down and the shared
    // handle and flag are cleared with it.
    if (w) DestroyWindow(w);
    if (LV_viewerwindow == w) LV_viewerwindow = 0;
    LV_voiceshown = 0;
    return rc;
  }
  if (filter) *filter = LV_mailboxfilter;
  if (zero) *zero = 0;
  return 0;
}

ULERROR LV_wndviewvoicecancel(HULINFO ctx) {
  if (!LV_voiceshown) return 0;
  LV_remotedisable(ctx);
  return LV_waitviewerclosed(ctx, &LV_voiceshown, "LV_wndviewvoicecancel");
}
