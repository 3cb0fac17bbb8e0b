// The main window's support routines shared with the local voice code. The
// local recorder and the file choosers live in the media above the shell and
// are reached through its entries; the message views are not built: those
// calls go to the shell's table of missing entries.
#include "omsupport.h"
#include "omviews.h"
#include "omsetup.h"

#include "cmatcmd.h"
#include "cmport.h"
#include "cmsession.h"
#include "kovbd.h"
#include "kovvq.h"
#include "omabout.h"
#include "omnotbuilt.h"
#include "omshell.h"
#include "vpdevice.h"
#include "vpdispatch.h"

#include <cstdio>
#include <cstring>
#include <string>

// LV_openvoice sets this to 1 as its last step; while it is still 0, LV_closevoice does nothing.
SHORT LV_voiceopen = 0;
// Holds the dot and the extension. LV_openvoice rewrites it in place, and record_ext hands out a
// pointer to it, so a caller sees the value current at that moment.
char LV_voiceext[9] = ".VOX";

namespace {

// Bounds each wait for the fax program, so a start or a stop can hold its caller for about ten
// seconds before the timeout error.
constexpr DWORD kTaskWaitMs = 10000;
constexpr LONG kFaxClass = 0x1000;

// The state the companion fax program reports for line 1.
ULERROR fax_state(HULINFO ctx, WORD* state) { return BD_readitem(ctx, 5207, 1, state); }

// Waits, one message per pass, until the state leaves (leave) or reaches
// (reach) the value; 0, the read error, or timeout (the state in *state).
// Each pass also sleeps a little: a spin would starve the very program it
// waits for on a busy machine.
ULERROR wait_fax_state(HULINFO ctx, WORD value, bool reach, WORD* state, ULERROR timeout) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (ULERROR rc = fax_state(ctx, state)) return rc;
    // One comparison serves both directions. LV_startfax passes 3 and false: state 3 gives true ==
    // false and waits on, state 1 gives false == false and ends. LV_stopfax passes 3 and true, so
    // only state 3 ends its wait.
    if ((*state == value) == reach) return 0;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
    // 0x200, or 512 ms. The state is tested first, so a change seen on the last pass still counts
    // as success.
    if (GetTickCount() - start > kTaskWaitMs) return timeout;
    UL_keyabort(ctx);
    Sleep(10);
  }
}

// The extension of a recording: the voice files' own, or wave when the
// sound card records.
const char* record_ext() { return OM_global.soundrec ? ".WAV" : LV_voiceext; }

// Records one greeting-like file of the current script, then resets the
// local voice device whatever happened.
ULERROR record_script_file(HULINFO ctx, const char* name) {
  char base[UL_PATHSIZE] = "", script[UL_PATHSIZE] = "";
  ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE);
  if (!rc) rc = VQ_getscriptname(ctx, script, OM_global.SCRIPT);
  if (!rc) {
    // The base path must end in a backslash, since none is added after it: base C:\OM\, script
    // MAIN and name GREET5 give C:\OM\MAIN\GREET5.VOX when the extension is .VOX.
    std::string path = std::string(base) + script + "\\" + name + record_ext();
    UL_errdebugstring(ctx, "record into ", path.c_str());
    if (OM_viewhooks.recordfile) {
      DWORD main = 0;
      UL_gethandle(ctx, &main, ULSLOT_MAINWND);
      rc = OM_viewhooks.recordfile(ctx, static_cast<HWND>(main), path.c_str());
    } else {
      rc = OM_missing(ctx, "LV_recordvoicefile");
    }
  }
  // The reset also runs after a failed lookup or recording. Its own result is dropped, so the
  // caller gets the error of the recording.
  LV_resetlocalvoice(ctx);
  return rc;
}

}  // namespace

// Each entry is null until the layer above fills it in, so the routines here test a pointer before
// they call through it.
OMVIEWHOOKS OM_viewhooks = {};
OMSETUPHOOKS OM_setuphooks = {};

ULERROR LV_openvoice(HULINFO ctx) {
  if (CM_timecount == 0)
    if (ULERROR rc = CM_timecounter(ctx)) return rc;
  // Cleared before the check, so an error on the way out leaves no card reported from an earlier
  // open.
  OM_global.wavecard = 0;
  if (OM_viewhooks.checkwavesupport) {
    SHORT present = 0;
    if (ULERROR rc = OM_viewhooks.checkwavesupport(ctx, &present)) return rc;
    OM_global.wavecard = static_cast<WORD>(present);
  } else if (ULERROR rc = OM_missing(ctx, "LV_checkwavesupport")) {
    return rc;
  }
  // The WAVESUPPORT setting picks the extension, not the wavecard value just stored.
  std::snprintf(LV_voiceext, sizeof LV_voiceext, "%s", OM_global.WAVESUPPORT ? ".WAV" : ".VOX");
  LV_voiceopen = 1;
  return 0;
}

ULERROR LV_closevoice(HULINFO ctx) {
  if (LV_voiceopen) {
    if (OM_viewhooks.freeviewbuffers) OM_viewhooks.freeviewbuffers(ctx);
    VQ_close(ctx);
  }
  return 0;
}

// Does nothing without CM_buffer. CM_nokeyabort is raised only around the device reset and ends at
// 0 whatever it was before, so a caller that needs it set must set it again.
ULERROR LV_resetlocalvoice(HULINFO ctx) {
  if (!CM_buffer) return 0;
  CM_status.CM_nokeyabort = 1;
  UL_showhourglass(ctx, -1);
  LV_devresetvoice(ctx);
  UL_showhourglass(ctx, 1);
  CM_status.CM_nokeyabort = 0;
  return 0;
}

// State 0 returns at once with no message posted. In any other state the start message is posted
// and the wait lasts until the state is no longer 3; if it was not 3 to begin with, the first read
// ends the wait.
ULERROR LV_startfax(HULINFO ctx) {
  const DWORD start = GetTickCount();
  WORD state = 0;
  ULERROR rc = fax_state(ctx, &state);
  if (!rc && state == 0) return 0;
  if (!rc) rc = UL_postclassmsg(ctx, kFaxClass, ORM_TASKSTART, 0, 0);
  if (!rc) rc = wait_fax_state(ctx, 3, false, &state, LVERR_STARTFAX);
  if (rc) {
    UL_errmsg(ctx, "LV_startfax", rc);
    return rc;
  }
  UL_errdebuglong(ctx, "*** LV_startfax duration = ", static_cast<LONG>(GetTickCount() - start));
  return 0;
}

// States 0 and 3 count as not running and succeed without a message. Only state 1 is asked to
// stop, and the wait then runs until 3 is read; any other state is refused with LVERR_FAXSTATE
// before anything is posted.
ULERROR LV_stopfax(HULINFO ctx) {
  const DWORD start = GetTickCount();
  WORD state = 0;
  if (ULERROR rc = fax_state(ctx, &state)) return rc;
  if (state == 0 || state == 3) {
    UL_errdebug(ctx, "kovfax not running");
    return 0;
  }
  if (state != 1) {
    UL_errdebugint(ctx, "BD status = ", state);
    return LVERR_FAXSTATE;
  }
  UL_errdebug(ctx, "post stop message");
  if (ULERROR rc = UL_postclassmsg(ctx, kFaxClass, ORM_TASKSTOP, 0, 0)) return rc;
  ULERROR rc = wait_fax_state(ctx, 3, true, &state, LVERR_STOPFAX);
  if (rc == LVERR_STOPFAX) UL_errdebugint(ctx, "BD status = ", state);
  if (!rc) UL_errdebuglong(ctx, "*** LV_stopfax duration = ", static_cast<LONG>(GetTickCount() - start));
  return rc;
}

// Searches the log for the first record of this mailbox that meets the fixed letters and
// direction. The record itself is discarded, the caller gets only *found, and that is left
// untouched when the net mode cannot be read.
ULERROR LV_checkvq(HULINFO ctx, SHORT mailbox, SHORT* found) {
  UL_errdebug(ctx, "enter LV_checkvq");
  LOGFIND find;
  std::memset(&find, 0, sizeof find);
  find.mailbox = mailbox;
  std::strcpy(find.letters, "R");
  find.direction = 1;
  VLOGREC rec;
  SHORT mode = 0;
  ULERROR rc = UL_getparm(ctx, ULPARM_NETMODE, &mode);
  if (!rc) rc = VQ_vlogfindfirst(ctx, mode, &find, &rec, found);
  if (rc) UL_errmsg(ctx, "LV_checkvq", rc);
  return rc;
}

// Steps back over entries flagged X and does not wrap round. With flags OXXO, where 3 gives 0, and
// where 0 gives -1 because nothing lies before it.
ULERROR LV_prevposition(HULINFO ctx, SHORT where, const char* flags, SHORT* newwhere) {
  UL_errdebugint(ctx, "prev where = ", where);
  SHORT i = static_cast<SHORT>(where - 1);
  while (i >= 0 && flags[i] == 'X') --i;
  *newwhere = i < 0 ? -1 : i;
  UL_errdebugint(ctx, "prev newwhere = ", *newwhere);
  return 0;
}

// The mirror of LV_prevposition, bounded by count, which is tested before flags is read. With
// flags OXXO and count 4, where 0 gives 3 and where 3 gives -1; a where of -1 starts at the first
// entry.
ULERROR LV_nextposition(HULINFO ctx, SHORT where, const char* flags, SHORT count, SHORT* newwhere) {
  UL_errdebugint(ctx, "mext where = ", where);
  SHORT i = static_cast<SHORT>(where + 1);
  while (i < count && flags[i] == 'X') ++i;
  *newwhere = i < count ? i : -1;
  UL_errdebugint(ctx, "next newwhere = ", *newwhere);
  return 0;
}

// Reads from the file's current position, so the caller must be at the start of the header; a full
// read leaves the file just past it. Only the first 5 bytes are compared. header needs room for
// VP_HEADERLEN bytes and is written only when the check passes.
ULERROR LV_checkvoiceheader(HULINFO ctx, HANDLE file, BYTE* header) {
  BYTE got[VP_HEADERLEN];
  if (UL_read(file, got, VP_HEADERLEN) != VP_HEADERLEN) return LVERR_HEADERREAD;
  if (std::memcmp(got, VP_devdata.voicehdr, 5) != 0) return LVERR_NOTVOICE;
  std::memcpy(header, got, VP_HEADERLEN);
  (void)ctx;
  return 0;
}

// Centred on the screen, size kept; a dialog larger than the screen gets
// negative coordinates (it is not clipped).
ULERROR VP_centerwindow(HULINFO, HWND window) {
  RECT r;
  if (!GetWindowRect(window, &r)) return 0;
  int w = r.right - r.left, h = r.bottom - r.top;
  // On a 1024 by 768 screen a 300 by 200 window goes to 362, 284; one 1200 wide gets x = -88.
  MoveWindow(window, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, TRUE);
  return 0;
}

ULERROR LV_centerdialog(HULINFO ctx, HWND dialog) { return VP_centerwindow(ctx, dialog); }

ULERROR ORM_changegreeting(HULINFO ctx, HWND, SHORT mailbox) {
  UL_errdebug(ctx, "change greeting");
  char name[16];
  // Mailbox 12 gives GREET12. Even the longest SHORT, -32768, makes 11 characters and fits the
  // buffer.
  std::snprintf(name, sizeof name, "GREET%d", mailbox);
  return record_script_file(ctx, name);
}

ULERROR ORM_changeannouncement(HULINFO ctx, HWND) {
  UL_errdebug(ctx, "change announcement");
  return record_script_file(ctx, "ANNOUNCE");
}

ULERROR ORM_askvoicefile(HULINFO ctx) {
  char title[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_loadmessage(ctx, title, "KOVLANG", 4836)) return rc;
  if (!OM_viewhooks.openvoicefile) return OM_missing(ctx, "LV_openvoicefile");
  char file[UL_PATHSIZE] = "";
  SHORT index = 0;
  return OM_viewhooks.openvoicefile(ctx, file, LV_voiceext, title, &index);
}

// Mode 2 loads filter text 4448, any other mode 4828. The filter is loaded before the hook is
// tested, so a failed load is returned ahead of the missing entry.
ULERROR ORM_askfilename(HULINFO ctx, HWND owner, SHORT mode, char* name, LONG, LONG) {
  char filter[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_loadmessage(ctx, filter, "KOVLANG", mode == 2 ? 4448 : 4828)) return rc;
  if (!OM_viewhooks.openfile) return OM_missing(ctx, "LV_openfile");
  SHORT index = 0;
  return OM_viewhooks.openfile(ctx, owner, name, "", filter, "", &index);
}

ULERROR LV_loadstring(HULINFO ctx, char* out, UINT id) { return UL_loadmessage(ctx, out, "KOVLANG", id); }

ULERROR LV_loadimagefilter(HULINFO ctx, char* out) { return ORM_loadfilter(ctx, out, 4820); }

// Yes is turned into 0, while No and Cancel keep their Windows values, 7 and 2. *answer is not
// written when the text cannot be loaded.
ULERROR LV_askreplace(HULINFO ctx, const char* name, SHORT* answer) {
  char replace[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_loadmessage(ctx, replace, "KOVLANG", 4812)) return rc;
  std::string text = std::string(name) + " - " + replace;
  SHORT button = 0;
  if (ULERROR rc = LV_msgbox(ctx, 0, text.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION, &button)) return rc;
  *answer = button == IDYES ? 0 : button;
  return 0;
}

// text has two roles: with id 0 it is the message itself, otherwise it names the module from which
// message id is loaded.
ULERROR LV_msgbox(HULINFO ctx, UINT id, const char* text, UINT style, SHORT* button) {
  char loaded[UL_PATHSIZE] = "";
  if (id != 0) {
    if (ULERROR rc = UL_loadmessage(ctx, loaded, text, id)) return rc;
    text = loaded;
  }
  char caption[UL_PATHSIZE] = "";
  UL_getpathname(ctx, caption, ULPATH_MODULE);
  *button = static_cast<SHORT>(LV_messagebox(ctx, text, caption, style));
  return 0;
}

LONG LV_messagebox(HULINFO ctx, const char* text, const char* caption, UINT style) {
  DWORD main = 0;
  if (ULERROR rc = UL_gethandle(ctx, &main, ULSLOT_MAINWND)) return rc;
  // Owning the box by the last active popup puts it over a dialog that is already open; without a
  // main window it has no owner.
  HWND owner = main ? GetLastActivePopup(static_cast<HWND>(main)) : 0;
  return static_cast<SHORT>(MessageBoxA(owner, text, caption, style));
}
