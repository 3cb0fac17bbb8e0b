// The telephone side of OMDESK's start-up: the serial port of the settings,
// the modem check and device type, the engine libraries and the voice
// engine's memory, voice processing through the device layer, the logs and
// the mailbox; the board poll of new messages afterwards, and the close.
#include "omabout.h"
#include "omshellhooks.h"
#include "omnotbuilt.h"
#include "ormshell.h"
#include "omsupport.h"
#include "omviews.h"
#include "omsetup.h"

#include "cmmodem.h"
#include "cmport.h"
#include "fxjobs.h"
#include "kovbd.h"
#include "kovce.h"
#include "kovut.h"
#include "kovux.h"
#include "vpdevice.h"
#include "kovsf.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

// Brings the telephone line up in stages and then keeps the shown message counts in step with the
// board. ORM_startcomm opens the call status window, has bring_up_modem find a working port and
// modem, and lets open_rest start the engine, the device layer and the mailbox; the first error
// code skips the remaining stages. ORM_openvoice2 recounts the logs into the board and into the
// counts kept here. ORM_pollboard later compares the board with those counts and updates title and
// status area only on a difference. ORM_closecomm and ORM_closeengine undo the two halves
// separately.
SHORT currentMailbox = 0;

namespace {

constexpr DWORD kVoiceWork = 2860;
// A handle, not a pointer: the memory is reached through UL_getpointer and given back with
// UL_freepointer. Zero means not allocated.
HANDLE VOICEWORK = 0;  // the voice engine's working memory, kVoiceWork bytes
// Byte offset into VOICEWORK; 2740 + 40 = 2780 lies within the 2860 bytes.
constexpr DWORD kEngineText = 2740;  // the 40-byte text area
WORD g_engineword = 0;              // the word kept beside it
SHORT voiceCount = 0, dataCount = 0, faxCount = 0;
char g_done[UL_INIVALUESIZE] = " - Done";
// The text of each status line is kept because line_done shows the whole line again with the
// ending added.
char g_lines[OM_STATUSLINES][UL_INIVALUESIZE];

// A start-up status line from KOVLANG (line n, text id).
ULERROR show_line(HULINFO ctx, SHORT n, UINT id) {
  char text[UL_INIVALUESIZE] = {};
  UL_loadmessage(ctx, text, "KOVLANG", id);
  std::snprintf(g_lines[n], sizeof g_lines[n], "%s", text);
  return VP_statline(ctx, n, g_lines[n]);
}

ULERROR line_done(HULINFO ctx, SHORT n) {
  // Needs show_line to have filled line n before. The ending is cut if the line has no room for
  // it.
  std::strncat(g_lines[n], g_done, sizeof g_lines[n] - std::strlen(g_lines[n]) - 1);
  return VP_statline(ctx, n, g_lines[n]);
}

void set_linestate(HULINFO ctx, WORD state) { BD_writeitem(ctx, BD_LINESTATE, ORM.lineArg, &state); }

// One try of steps a-f: port, modem, device type. `opened` tells whether
// the port was opened here.
ULERROR try_modem(HULINFO ctx, bool* opened) {
  char text[UL_INIVALUESIZE] = {};
  ORM_lookingfor("the line's port setting (COMPORT in [KOVFAX] of the line's settings)");
  ULERROR rc = FQ_getiniparm(ctx, "KOVFAX", CM_KEYCOMPORT, text);
  if (rc) return rc;
  SHORT port = static_cast<SHORT>(OM_tonumber(text));
  // Brings any setting into 1 to 4: 0 becomes 1, 3 stays 3 and 7 becomes 4.
  port = port <= 1 ? 1 : (port >= 4 ? 4 : port);
  // The line's settings file holds its port in section KOVFAX1.
  char ini[UL_PATHSIZE] = "";
  UL_getpathname(ctx, ini, ULPATH_INI);
  ORM_portsetting(text, (std::string("[KOVFAX1] of ") + ini + " (" + kovplat::to_host_path(ini) + ")").c_str(), port);
  ORM_lookingforport(port);
  SHORT code = 0;
  if ((rc = CM_devcheckport(ctx, port, &code)) != 0) return rc;
  // The port check can succeed as a call and still report a problem in code, which is passed on as
  // the error.
  if (code) return static_cast<ULERROR>(code);
  OM_global.COMPORT = port;
  CM_portnum = port;
  if ((rc = CM_devopen(ctx)) != 0) {
    UL_errdebugint(ctx, "CM_devopen=", rc);
    return rc;
  }
  *opened = true;
  if ((rc = line_done(ctx, 0)) != 0) return rc;
  if ((rc = show_line(ctx, 1, 4601)) != 0) return rc;
  UL_errdebugint(ctx, "vendor=", OM_global.VENDOR);
  WORD type = 0, voice = 0;
  // The return code is left aside here; the second call below is the one that can end the try.
  OM_whichmodem(ctx, &type, &voice);
  VP_devtype = static_cast<DEVTYPE>(type);
  OM_global.voiceflag = voice;
  UL_errdebugint(ctx, "after OM_whichmodem=", VP_devtype);
  if ((rc = VP_checkmodem(ctx)) != 0) {
    UL_errdebugint(ctx, "VP_checkmodem=", rc);
    return rc;
  }
  if ((rc = line_done(ctx, 1)) != 0) return rc;
  if ((rc = show_line(ctx, 2, 4602)) != 0) return rc;
  // Asked again after the modem check, this time for the return code; VP_devtype and voiceflag
  // keep the values of the first call.
  if ((rc = OM_whichmodem(ctx, &type, &voice)) != 0) {
    UL_errdebugint(ctx, "VP_checkvoice=", rc);
    return rc;
  }
  return line_done(ctx, 2);
}

}  // namespace

// The last error that led to the configuration dialog. It is cleared when bring_up_modem starts
// but not by a later try that succeeds, and an abort by the user is not noted.
ULERROR ORM_modemfailure = 0;

namespace {

// Port, modem and device type until they succeed; a failure goes to the
// modem configuration dialog, and without that dialog it ends the start.
// A cancelled dialog ends it with 13000; the failure stays noted.
ULERROR bring_up_modem(HULINFO ctx, HWND owner, bool* opened) {
  ORM_modemfailure = 0;
  // After eight failed tries the start ends as if the user had cancelled, with the last error in
  // ORM_modemfailure.
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULERROR rc = try_modem(ctx, opened);
    if (rc == 0 || rc == ULERR_USERABORT) return rc;
    ORM_modemfailure = rc;
    UT_errdisplay(ctx, rc);
    // The port is closed before the dialog, so that the next try can open it anew and the caller
    // does not close it a second time.
    if (*opened) CM_devclose(ctx);
    *opened = false;
    SHORT cancelled = 0;
    ULERROR cfg = OM_setuphooks.configure ? OM_setuphooks.configure(ctx, owner, &cancelled)
                                          : OM_missing(ctx, "OM_configure");
    UL_errdebugint(ctx, "OM_configure=", cfg);
    // Without a dialog the user could change nothing, so the modem's own error is returned rather
    // than that of the missing dialog.
    if (!OM_setuphooks.configure && cfg) return rc;
    if (cfg) return cfg;
    if (cancelled) return ULERR_USERABORT;
  }
  return ULERR_USERABORT;
}

// The records of one log per mailbox: each mailbox's KOVBD total is set to
// what its log holds (the change items would add to the totals instead).
template <class Rec, class First, class Next>
ULERROR count_log(HULINFO ctx, LONG user, WORD item, const char* trace, First first, Next next, SHORT* count) {
  // Collected completely before anything is written, so an error while reading the log leaves the
  // board's totals alone.
  std::map<SHORT, DWORD> per;
  Rec rec{};
  SHORT found = 0;
  ULERROR rc = first(&rec, &found);
  while (!rc && found) {
    ++per[static_cast<SHORT>(rec.mailbox)];
    rc = next(&rec, &found);
  }
  if (rc) return rc;
  DWORD total = 0;
  for (SHORT m = 0; m < 1000; ++m) {
    SHORT exists = 0;
    VQ_passmailboxcheck(ctx, m, &exists);
    const auto it = per.find(m);
    // An existing mailbox without messages is still written, with 0, which clears an outdated
    // total. One that no longer exists is written only if the log has records for it.
    if (!exists && it == per.end()) continue;
    const DWORD n = it == per.end() ? 0 : it->second;
    if ((rc = BD_writecount(ctx, item, m, &n)) != 0) return rc;
    // User 0 gets the sum over the mailboxes. With 2 messages in mailbox 0 and 3 in mailbox 5,
    // user 0 gets 5 and user 5 gets 3.
    if (user == 0 || user == m) total += n;
  }
  if (std::strcmp(trace, "datatotal = ") != 0) UL_errdebuglong(ctx, "userid = ", user);
  UL_errdebuglong(ctx, trace, static_cast<LONG>(total));
  *count = static_cast<SHORT>(total);
  return 0;
}

}  // namespace

ULERROR ORM_countvoice(HULINFO ctx, LONG user, SHORT* count) {
  SHORT mode = 0;
  UL_getparm(ctx, ULPARM_NETMODE, &mode);
  LOGFIND find{};
  find.direction = 1;
  return count_log<VLOGREC>(
      ctx, user, BD_NEWVOICE, "voicetotal = ",
      [&](VLOGREC* r, SHORT* f) { return VQ_vlogfindfirst(ctx, mode, &find, r, f); },
      [&](VLOGREC* r, SHORT* f) { return VQ_vlogfindnext(ctx, mode, &find, r, f); }, count);
}

ULERROR ORM_countdata(HULINFO ctx, LONG user, SHORT* count) {
  SHORT mode = 0;
  UL_getparm(ctx, ULPARM_NETMODE, &mode);
  LOGFIND find{};
  find.direction = 1;
  return count_log<DLOGREC>(
      ctx, user, BD_NEWDATA, "datatotal = ",
      [&](DLOGREC* r, SHORT* f) { return DQ_rlogfindfirst(ctx, mode, &find, r, f); },
      [&](DLOGREC* r, SHORT* f) { return DQ_rlogfindnext(ctx, mode, &find, r, f); }, count);
}

ULERROR ORM_countfax(HULINFO ctx, LONG user, SHORT* count) {
  SHORT mode = 0;
  UL_getparm(ctx, ULPARM_NETMODE, &mode);
  LOGFIND find{};
  std::snprintf(find.letters, sizeof find.letters, "RP");
  find.direction = 1;
  ULERROR rc = FQ_rlogfindopen(ctx, mode, &find);
  if (rc) return rc;
  // The search is already open, so fetching the first record and the next one is the same call,
  // and it is passed for both.
  auto next = [&](RLOGREC* r, SHORT* f) { return FQ_rlogfindnext(ctx, &find, r, f); };
  rc = count_log<RLOGREC>(ctx, user, BD_NEWFAX, "faxcount = ", next, next, count);
  // Closed whether or not the count succeeded; the count's result is what is returned.
  FQ_rlogfindclose(ctx, &find);
  return rc;
}

// The mailbox logged on in the main window and its message counts: mode 0
// asks with the logon dialog, mode 1 (the start) takes the current one.
ULERROR ORM_openvoice2(HULINFO ctx, SHORT mode) {
  ULERROR rc = mode == 1 ? LV_openvoice(ctx) : 0;
  char name[24] = {};
  if (!rc && mode == 0) {
    // Starts as cancelled, so a dialog that never sets the flag leaves the mailbox unchanged.
    // After a cancel the rest still runs and recounts for the present mailbox.
    SHORT cancelled = 1, chosen = currentMailbox;
    if (OM_viewhooks.wndmailbox) rc = OM_viewhooks.wndmailbox(ctx, ORM.hWndMain, &chosen, name, &cancelled);
    else rc = OM_missing(ctx, "LV_wndmailbox");
    if (!rc && !cancelled) currentMailbox = chosen;
  } else if (!rc) {
    if (OM_viewhooks.setlogonmailbox) OM_viewhooks.setlogonmailbox(ctx, currentMailbox, name);
  }
  LONG password = 0;
  char extra[48] = {};
  if (!rc) rc = VQ_getuseridinfo(ctx, currentMailbox, name, &password, extra);
  LONG user = currentMailbox;
  // ORM_pollboard and ORM_getrecvstatus read this parameter to know whose counts to fetch, so it
  // is set before anything is counted.
  if (!rc) rc = UL_setparm(ctx, ULPARM_USER, &user);
  if (!rc) rc = ORM_setmailboxtitle(ctx, name);
  DWORD count = 0;
  if (!rc) rc = BD_readcount(ctx, 5217, 0, &count);
  WORD voices = static_cast<WORD>(count);
  if (!rc) rc = BD_writeitem(ctx, 5227, ORM.lineArg, &voices);
  if (!rc) rc = BD_readcount(ctx, 5217, 0, &count);
  if (!rc) UL_errdebugint(ctx, "after num=", static_cast<SHORT>(count));
  if (!rc) rc = PD_checkfaxlog(ctx, &faxNew, &faxCount);
  if (!rc) rc = ORM_countvoice(ctx, user, &voiceCount);
  if (!rc) rc = ORM_countdata(ctx, user, &dataCount);
  if (!rc) rc = ORM_countfax(ctx, user, &faxCount);
  // The count from the log replaces what PD_checkfaxlog gave, so both fax numbers agree, as they
  // do after a poll.
  if (!rc) faxNew = faxCount;
  if (!rc) ORM_seticontitle(ctx);
  if (rc) UL_errmsg(ctx, "ORM_openvoice2", rc);
  return rc;
}

namespace {

// Steps 3-10 once the modem answers. Each names what it needs, so that a
// failure is not blamed on the port.
ULERROR open_rest(HULINFO ctx) {
  ORM_lookingfor("the fax queue's texts (KOVLANG) and the cover-page engine (KOVCE)");
  ULERROR rc = ORM_openengine(ctx);
  if (!rc) rc = OM_ManualFaxInit(ctx);
  if (!rc) {
    ORM_lookingforport(OM_global.COMPORT);
    rc = ORM_devicestart(ctx);
  }
  if (!rc) rc = show_line(ctx, 3, 4603);
  if (!rc) {
    ORM_lookingfor("the logs' clean-up and the start-up's companion programs");
    // The results of the two clean-up calls are not looked at: a failure there does not stop the
    // start.
    ORM_cleanlogs(ctx);
    UX_cleanuplocaltempfile(ctx);
    rc = ORM_prolog(ctx);
  }
  if (!rc) {
    ORM.inWork = 1;
    ORM_lookingfor("the mailboxes (DATA\\PARM.DAT), the message logs and the message counts (KOVBD)");
    rc = ORM_openvoice2(ctx, 1);
  }
  if (!rc) rc = line_done(ctx, 3);
  if (!rc) rc = show_line(ctx, 4, 4604);
  if (!rc) {
    ORM_checksendstatus(ctx, 1);
    ORM_pollhook(ctx);
    rc = line_done(ctx, 4);
  }
  return rc;
}

}  // namespace

// Can be called again without harm, since memory already allocated is kept. It starts out zeroed,
// so ORM_getenginetext gives an empty text until something is written there.
ULERROR ORM_allocvoicebuffers(HULINFO) {
  if (VOICEWORK != 0) return 0;
  void* p = nullptr;
  if (ULERROR rc = UL_malloc(&VOICEWORK, kVoiceWork, &p)) return rc;
  std::memset(p, 0, kVoiceWork);
  UL_freepointer(VOICEWORK);
  g_engineword = 0;
  return 0;
}

// Stops at the first failure and leaves what is already open as it is; ORM_closeengine does the
// closing.
ULERROR ORM_openengine(HULINFO ctx) {
  ULERROR rc = ORM_allocvoicebuffers(ctx);
  if (!rc) rc = FQ_open(ctx);
  if (!rc) rc = CE_open(ctx);
  if (!rc) rc = CE_textopen(ctx);
  return rc;
}

ULERROR ORM_closeengine(HULINFO ctx) {
  CE_close(ctx);
  CM_close(ctx);
  FQ_close(ctx);
  if (VOICEWORK) UL_free(VOICEWORK);
  // Cleared so that a second close frees nothing and a later ORM_allocvoicebuffers allocates
  // again.
  VOICEWORK = 0;
  return 0;
}

// text needs room for 40 characters: up to 39 are copied and the last is the terminating zero.
// Without the memory it is empty and the result is still 0.
ULERROR ORM_getenginetext(HULINFO, char* text, WORD* word) {
  text[0] = 0;
  *word = g_engineword;
  if (VOICEWORK == 0) return 0;
  void* p = nullptr;
  if (UL_getpointer(VOICEWORK, &p) == 0 && p) {
    std::memcpy(text, static_cast<const char*>(p) + kEngineText, 39);
    text[39] = 0;
    UL_freepointer(VOICEWORK);
  }
  return 0;
}

ULERROR ORM_cleanlogs(HULINFO ctx) {
  ORM_resetsys(ctx);
  FX_removekilledpages(ctx);
  SHORT mode = 0;
  if (ULERROR rc = UL_getparm(ctx, ULPARM_NETMODE, &mode)) return rc;
  VQ_cleanlog(ctx, mode);
  return 0;
}

ULERROR ORM_startcomm(HULINFO ctx, HWND owner) {
  std::memset(g_lines, 0, sizeof g_lines);
  // Loaded before the first stage, because line_done adds this text to each finished line.
  UL_loadmessage(ctx, g_done, "KOVLANG", 4605);
  // The board shows 12 during the start, then ORM_LINEIDLE on success or 0 on failure.
  set_linestate(ctx, 12);
  ORM_lookingfor("the call status window");
  ULERROR rc = VP_statopen(ctx, 1);
  bool opened = false;
  if (!rc) rc = show_line(ctx, 0, 4600);
  if (!rc) rc = bring_up_modem(ctx, owner, &opened);
  if (!rc) rc = open_rest(ctx);
  if (!rc) {
    ORM_setstatus(ctx, ORM_STATUSREADY);
    set_linestate(ctx, ORM_LINEIDLE);
    UL_errdebug(ctx, "line ready");
  } else {
    UL_errmsg(ctx, "ORM_startcomm", rc);
    // Reached with the port open when a stage after the modem fails; a try that bring_up_modem
    // gave up has already closed it.
    if (opened) CM_devclose(ctx);
    set_linestate(ctx, 0);
  }
  VP_statdone(ctx);
  return rc;
}

// Goes down in reverse order, with the port last, since voice and device layer were started on top
// of it. The engine is left open for ORM_closeengine.
ULERROR ORM_closecomm(HULINFO ctx) {
  LV_closevoice(ctx);
  ORM_devicestop(ctx);
  CM_devclose(ctx);
  set_linestate(ctx, 0);
  return 0;
}

ULERROR ORM_pollboard(HULINFO ctx) {
  WORD state = 0;
  BD_readitem(ctx, BD_LINESTATE, ORM.lineArg, &state);
  // During a call nothing is compared; a change made meanwhile is still found by the next poll,
  // because the old counts are kept.
  if (state == ORM_LINECALL) {
    UL_errdebug(ctx, "BD is busy");
    return 0;
  }
  LONG user = 0;
  UL_getparm(ctx, ULPARM_USER, &user);
  DWORD n = 0;
  bool changed = false;
  // A count that cannot be read is passed over until the next poll. The board's value is cut to
  // SHORT like the stored one, so that like is compared with like.
  if (BD_readcount(ctx, 5217, user, &n) == 0 && static_cast<SHORT>(n) != voiceCount) {
    voiceCount = static_cast<SHORT>(n);
    changed = true;
    // Runs on any change of the voice count, a falling one included.
    if (OM_global.CONVERTTOWAVE) {
      if (OM_viewhooks.convertwave) OM_viewhooks.convertwave(ctx);
      else OM_missing(ctx, "LV_convertwave");
    }
  }
  if (BD_readcount(ctx, 5224, user, &n) == 0 && static_cast<SHORT>(n) != dataCount) {
    dataCount = static_cast<SHORT>(n);
    changed = true;
  }
  if (BD_readcount(ctx, 5216, user, &n) == 0 && static_cast<SHORT>(n) != faxCount) {
    SHORT fresh = 0, total = 0;
    PD_checkfaxlog(ctx, &fresh, &total);
    // A fax count that has dropped to 0 is taken over without asking the main window to refresh.
    // The messages are posted, so their handling does not run inside the poll.
    if (n > 0) {
      if (ORM_prefs.autoAddFolder) PostMessage(ORM.hWndMain, WM_USER, 600, 0);
      PostMessage(ORM.hWndMain, ORM_REFRESH, 0, 0);
    }
    faxCount = faxNew = static_cast<SHORT>(n);
    changed = true;
  }
  if (changed) {
    ORM_seticontitle(ctx);
    // The status area's receive text follows the counts as the phone
    // panel's LEDs do, not only the next queue change or resize.
    ORM_showfaxcounts(ctx);
  }
  return 0;
}

ULERROR ORM_seticontitle(HULINFO ctx) {
  // The counts are written into the caption only while the main window is minimized; otherwise its
  // title stays untouched.
  if (!ORM.hWndMain || !IsIconic(ORM.hWndMain)) return 0;
  char recvd[UL_INIVALUESIZE] = " recv'd";
  UL_loadmessage(ctx, recvd, "KOVLANG", 111);
  char caption[2 * UL_INIVALUESIZE] = "";
  // Voice comes first and is left out for edition 0: with 2 voice, 3 fax and 1 data message the
  // caption begins "2,3,1", for edition 0 "3,1".
  if (OM_global.edition != 0) std::snprintf(caption, sizeof caption, "%d,", voiceCount);
  const size_t at = std::strlen(caption);
  std::snprintf(caption + at, sizeof caption - at, "%d,%d %s", faxCount, dataCount, recvd);
  SetWindowText(ORM.hWndMain, caption);
  return 0;
}

// text must have room for two parts of up to 2 * UL_INIVALUESIZE each, as they are joined without
// a length check. If a count cannot be read, text is left as it was.
ULERROR ORM_getrecvstatus(HULINFO ctx, char* text) {
  LONG user = 0;
  UL_getparm(ctx, ULPARM_USER, &user);
  DWORD fax = 0, voice = 0, data = 0;
  ULERROR rc = BD_readcount(ctx, 5217, user, &voice);
  if (!rc) rc = BD_readcount(ctx, 5224, user, &data);
  if (!rc) rc = BD_readcount(ctx, 5216, user, &fax);
  if (rc) {
    UL_errmsg(ctx, "ORM_getrecvstatus", rc);
    return rc;
  }
  char w[4][UL_INIVALUESIZE] = {"voice", "fax", "data", " received "};
  const UINT ids[4] = {371, 370, 372, 305};
  // The order of ids matches w: voice, fax, data and the closing word. With 2, 3 and 1 messages
  // and the built-in words the line begins "2 voice 3 fax 1 data".
  for (int i = 0; i < 4; ++i) UL_loadmessage(ctx, w[i], "KOVLANG", ids[i]);
  text[0] = 0;
  char part[UL_INIVALUESIZE * 2];
  if (OM_global.edition != 0) {
    std::snprintf(part, sizeof part, "%lu %s ", static_cast<unsigned long>(voice), w[0]);
    std::strcat(text, part);
  }
  std::snprintf(part, sizeof part, "%lu %s %lu %s %s", static_cast<unsigned long>(fax), w[1],
                static_cast<unsigned long>(data), w[2], w[3]);
  std::strcat(text, part);
  return 0;
}
