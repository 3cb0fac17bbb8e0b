// The shell's own preferences in section [OMDESK] of the program INI file
// (key names from KOVLANG, a .BCK copy of the file before each write), the
// placement block, and the small shell routines: the announcement to the
// companion window, the caption, the user and help name, auto printing.
#include "omnotbuilt.h"
#include "ormshell.h"
#include "omabout.h"
#include "omshellhooks.h"
#include "omtask.h"

#include "kovapp.h"
#include "kovlib2.h"
#include "kovbd.h"
#include "kovsf.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <cstring>

// Keeps the shell's preferences in memory, here and in ORM.pollPeriod, and moves them to and from
// the INI file. ORM_getparm loads the key names first, has ORM_defparm and ORM_saveparm create the
// file if there is none, and then reads the values key by key. ORM_saveparm makes the backup
// before it writes anything and clears settingsChanged only when all its writes have succeeded.
// The routines after these serve the start and end of the shell, its caption, a yes/no question
// and printing.
ORMPREFS ORM_prefs = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
SHORT settingsChanged = 0;

namespace {

constexpr int kKeys = 17;
constexpr UINT kFirstKey = 398;
char ORMPARMKEYS[kKeys][20];  // the key names, KOVLANG 398-414
// Each value is an index into ORMPARMKEYS and so an offset from kFirstKey: kTimer = 10 is the key
// named by message 408. Renumbering one without the messages would read and write another key.
enum Key { kTraceSave = 0, kDisplayErr = 1, kTimer = 10, kRunFax = 11, kAutoAdd = 12, kNoAudio = 13,
           kUseFolder = 14, kSystemFont = 15, kNoIconText = 16 };

// Must have run before readint or a write uses ORMPARMKEYS. The loop does not check count against
// kKeys, so a caller must not pass more than that.
ULERROR loadparm(HULINFO ctx, int count) {
  for (int i = 0; i < count; ++i) {
    char text[UL_INIVALUESIZE] = {};
    ULERROR rc = UL_loadmessage(ctx, text, "KOVLANG", kFirstKey + static_cast<UINT>(i));
    if (rc) {
      UL_errmsg(ctx, "ORM_loadparm", rc);
      return rc;
    }
    // Cuts a name to 19 characters, which leaves the last of the 20 bytes for the terminator.
    std::snprintf(ORMPARMKEYS[i], sizeof ORMPARMKEYS[i], "%.19s", text);
  }
  return 0;
}

// Both buffers must hold UL_PATHSIZE characters. The label is the caller's name, put into the
// error message so that the trace shows which routine failed.
ULERROR paths(HULINFO ctx, char* ini, char* section, const char* label) {
  ULERROR rc = UL_getpathname(ctx, ini, ULPATH_INI);
  if (!rc) rc = UL_getpathname(ctx, section, ULPATH_MODULE);
  if (rc) UL_errmsg(ctx, label, rc);
  return rc;
}

ULERROR writeprofile(HULINFO ctx, const char* section, const char* key, LONG value, const char* file) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  return ORM_writeprofile(ctx, section, key, text, file);
}

// The current value is handed over as the default, so a key missing from the file leaves the
// preference as it was.
SHORT readint(const char* section, int key, SHORT current, const char* file) {
  return static_cast<SHORT>(GetPrivateProfileInt(section, ORMPARMKEYS[key], current, file));
}

// The companion window of KOVLIB2 learns the main window (0 at close). The
// whole handle goes in lParam.
void notify_companion(HULINFO ctx, HWND main) {
  // The handle is tested because the companion may have closed since it was noted; posting does
  // not wait for it to answer.
  HWND viewer = L2_viewerwindow(ctx);
  if (viewer != 0 && IsWindow(viewer)) PostMessage(viewer, WM_USER, ORM_CMDPASSON, static_cast<LPARAM>(main));
}

}  // namespace

ULERROR ORM_checkpref(HULINFO ctx, WORD* present) {
  *present = 0;
  char ini[UL_PATHSIZE], help[UL_PATHSIZE];
  ULERROR rc = loadparm(ctx, kKeys);
  if (!rc) rc = UL_getpathname(ctx, ini, ULPATH_INI);
  // The help name itself is not used; only a failure to get it matters, and that ends the check
  // with present still 0.
  if (!rc) rc = UL_getparm(ctx, ULPARM_HELPNAME, help);
  if (rc) {
    UL_errmsg(ctx, "ORM_checkpref", rc);
    return rc;
  }
  SHORT exists = 0;
  UL_checkfileexist(ini, &exists);
  *present = exists ? 1 : 0;
  return 0;
}

// The default placement: the main window at its smallest, at the corner.
ULERROR ORM_defaultrect(HULINFO ctx) {
  ORM_prefs.placeX = 0;
  ORM_prefs.placeY = 0;
  ORM_prefs.placeWidth = ORM_getminwidth(ctx);
  ORM_prefs.placeHeight = ORM_getminheight(ctx);
  return 0;
}

// Sets block and ORM_prefs together. The placement has to be computed before it is copied into the
// block, and ORM_defaultshook comes last, when both already hold their defaults.
ULERROR ORM_defparm(HULINFO ctx, PARMBLOCK* block) {
  ORM_defhook(ctx);
  std::memset(block, 0, sizeof *block);
  ORM_defaultrect(ctx);
  block->valid = 1;
  block->x = ORM_prefs.placeX;
  block->y = ORM_prefs.placeY;
  block->width = ORM_prefs.placeWidth;
  block->height = ORM_prefs.placeHeight;
  ORM_prefs.errTrace = 0;
  ORM_prefs.showErrors = 1;
  ORM_prefs.runFax = 1;
  // The file holds this value plus one: 29 is saved as 30, and ORM_getparm takes the one off
  // again.
  ORM.pollPeriod = 29;
  ORM_prefs.autoAddFolder = 0;
  ORM_prefs.useFolder = 1;
  ORM_prefs.noAudioWarning = 0;
  ORM_prefs.useSystemFont = static_cast<SHORT>(GetSystemMetrics(SM_DBCSENABLED));
  return ORM_defaultshook(ctx, block);
}

// The block is filled only when the INI file does not exist yet; otherwise the values go straight
// to ORM_prefs and ORM.pollPeriod.
ULERROR ORM_getparm(HULINFO ctx, PARMBLOCK* block) {
  char ini[UL_PATHSIZE], section[UL_PATHSIZE];
  ULERROR rc = loadparm(ctx, kKeys);
  if (!rc) rc = paths(ctx, ini, section, "ORM_getparm");
  WORD present = 0;
  if (!rc) rc = ORM_checkpref(ctx, &present);
  if (!rc && !present) {
    ORM_defparm(ctx, block);
    rc = ORM_saveparm(ctx, block);
  }
  if (rc) {
    UL_errmsg(ctx, "ORM_getparm", rc);
    return rc;
  }
  ORM_prefs.runFax = readint(section, kRunFax, ORM_prefs.runFax, ini);
  // One is added to the default as well, so that a missing key gives the old period back: 29 is
  // passed as 30 and returns as 29.
  ORM.pollPeriod = static_cast<SHORT>(readint(section, kTimer, static_cast<SHORT>(ORM.pollPeriod + 1), ini) - 1);
  ORM_prefs.errTrace = readint(section, kTraceSave, ORM_prefs.errTrace, ini);
  ORM_prefs.showErrors = readint(section, kDisplayErr, ORM_prefs.showErrors, ini);
  ORM_prefs.autoAddFolder = readint(section, kAutoAdd, ORM_prefs.autoAddFolder, ini);
  ORM_prefs.noAudioWarning = readint(section, kNoAudio, ORM_prefs.noAudioWarning, ini);
  ORM_prefs.useFolder = readint(section, kUseFolder, ORM_prefs.useFolder, ini);
  // Unlike its neighbours, this key falls back on the system's double-byte setting and not on the
  // value in memory.
  ORM_prefs.useSystemFont =
      readint(section, kSystemFont, static_cast<SHORT>(GetSystemMetrics(SM_DBCSENABLED)), ini);
  ORM_prefs.noIconText = readint(section, kNoIconText, ORM_prefs.noIconText, ini);
  return ORM_checkwindowpos(ctx);
}

ULERROR ORM_saveparm(HULINFO ctx, PARMBLOCK*) {
  char ini[UL_PATHSIZE], section[UL_PATHSIZE];
  ULERROR rc = paths(ctx, ini, section, "ORM_saveparm");
  if (rc) return rc;
  SHORT exists = 0;
  UL_checkfileexist(ini, &exists);
  // The last dot marks the extension: for C:\\APP\\OMDESK.INI the part before it is kept and the
  // copy is C:\\APP\\OMDESK.BCK. A path without a dot gets no backup.
  const char* dot = std::strrchr(ini, '.');
  if (exists && dot != nullptr) {
    char backup[UL_PATHSIZE];
    std::snprintf(backup, sizeof backup, "%.*s.BCK", static_cast<int>(dot - ini), ini);
    // A failed copy ends the save here, while the INI file is still untouched.
    if ((rc = UL_copyfile(ctx, backup, ini)) != 0) {
      UL_errmsg(ctx, "ORM_saveparm", rc);
      return rc;
    }
  }
  // The names are loaded again so that a save does not depend on an earlier ORM_getparm.
  if ((rc = loadparm(ctx, kKeys)) != 0) return rc;
  // Only the preferences are written: no entry of the backup's name.
  const struct { int key; LONG value; } values[] = {
      {kTimer, ORM.pollPeriod + 1},          {kTraceSave, ORM_prefs.errTrace},
      {kDisplayErr, ORM_prefs.showErrors},   {kRunFax, ORM_prefs.runFax},
      {kAutoAdd, ORM_prefs.autoAddFolder},   {kUseFolder, ORM_prefs.useFolder},
      {kNoAudio, ORM_prefs.noAudioWarning}};
  // The first failed write ends the loop. Keys before it stay written, and settingsChanged keeps
  // its value.
  for (const auto& v : values) {
    if ((rc = writeprofile(ctx, section, ORMPARMKEYS[v.key], v.value, ini)) != 0) {
      UL_errmsg(ctx, "ORM_saveparm", rc);
      return rc;
    }
  }
  ORM_savehook(ctx, ini);
  settingsChanged = 0;
  return 0;
}

// Changes the placement in memory only, narrowing each number to 16 bits.
ULERROR ORM_setplacement(HULINFO, const PARMBLOCK* block) {
  ORM_prefs.placeX = static_cast<SHORT>(block->x);
  ORM_prefs.placeY = static_cast<SHORT>(block->y);
  ORM_prefs.placeWidth = static_cast<SHORT>(block->width);
  ORM_prefs.placeHeight = static_cast<SHORT>(block->height);
  return 0;
}

ULERROR ORM_getplacement(HULINFO, PARMBLOCK* block) {
  block->valid = 1;
  block->x = ORM_prefs.placeX;
  block->y = ORM_prefs.placeY;
  block->width = ORM_prefs.placeWidth;
  block->height = ORM_prefs.placeHeight;
  return 0;
}

ULERROR ORM_writeprofile(HULINFO, const char* section, const char* key, const char* value, const char* file) {
  // Windows reports success as nonzero and ULERROR as 0, so the sense is turned round here.
  return WritePrivateProfileString(section, key, value, file) ? 0 : ORMERR_PREFWRITE;
}

// The answer is 0 for yes and 1 for no; it stays 2 when the title or the text could not be loaded
// and nothing was asked.
ULERROR ORM_askyesno(HULINFO ctx, UINT number, WORD* answer) {
  *answer = 2;
  char title[UL_PATHSIZE] = {}, text[UL_PATHSIZE] = {};
  if (ULERROR rc = APP_getdata(7104, title, static_cast<SHORT>(sizeof title - 1))) return rc;
  if (ULERROR rc = UL_loadmessage(ctx, text, "KOVLANG", number)) return rc;
  HWND focus = GetFocus();
  // No is the default button, so pressing Enter at once does not agree to anything.
  const int button = MessageBox(focus, text, title, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  *answer = button == IDYES ? 0 : 1;
  ORM_restorefocus(focus);
  return 0;
}

ULERROR ORM_prolog(HULINFO ctx) {
  ORM.pollCount = static_cast<SHORT>(ORM.pollPeriod + 1);
  // The companion hears of the main window only after the hook has succeeded.
  if (ULERROR rc = ORM_prologhook(ctx)) {
    UL_errmsg(ctx, "ORM_prolog", rc);
    return rc;
  }
  notify_companion(ctx, ORM.hWndMain);
  return 0;
}

ULERROR ORM_epilog(HULINFO ctx) {
  // The fax program started for another program (command 710) ends with
  // this one.
  if (taskStarted == 1) {
    // If the task cannot be ended, the routine returns with taskStarted still 1, so a second call
    // tries again; the window is then not yet unregistered.
    if (ULERROR rc = ORM_endtask(ctx, 0)) return rc;
    taskStarted = 0;
  }
  if (ULERROR rc = ORM_endlasttask(ctx)) return rc;
  BD_registerwindow(ctx, ORM_CLASSID, 0);
  notify_companion(ctx, ORM.hWndMain);
  return 0;
}

namespace {
char g_mailboxname[24] = "";  // the mailbox logged on, named in the caption
}  // namespace

ULERROR ORM_setmailboxtitle(HULINFO ctx, const char* name) {
  // A null name clears the mailbox part of the caption, and a long one is cut to 23 characters.
  std::snprintf(g_mailboxname, sizeof g_mailboxname, "%s", name ? name : "");
  return ORM_settitle(ctx);
}

ULERROR ORM_settitle(HULINFO ctx) {
  char title[UL_PATHSIZE] = {};
  ULERROR rc = UL_getpathname(ctx, title, ULPATH_TITLE);
  if (rc) return rc;
  // The title, " - " and the mailbox logged on; a title that already has a
  // hyphen part keeps what stands before it.
  std::string caption = title;
  if (g_mailboxname[0]) {
    // With the title "OMDESK - Main" the hyphen is at 7, the text is cut to 9 characters and
    // mailbox "Box1" gives "OMDESK - Box1". The minimum keeps resize from lengthening a title that
    // ends in its hyphen.
    const size_t dash = caption.find('-');
    if (dash == std::string::npos) caption += " - ";
    else caption.resize(std::min(caption.size(), dash + 2));
    caption += g_mailboxname;
  }
  if (ORM.hWndMain) SetWindowText(ORM.hWndMain, caption.c_str());
  L2_titlechanged(ctx);
  return 0;
}

ULERROR ORM_setuser(HULINFO ctx) {
  LONG user = 0;
  return UL_setparm(ctx, ULPARM_USER, &user);
}

ULERROR ORM_sethelpname(HULINFO ctx) { return UL_setparm(ctx, ULPARM_HELPNAME, "OMDESK"); }

ULERROR ORM_autoprint(HULINFO ctx) {
  static SHORT busy = 0;
  // A call that arrives while PD_autoprint is still running returns 0 and prints nothing. The flag
  // is cleared after a failure too, so the next call tries again.
  if (busy) return 0;
  busy = 1;
  ULERROR rc = PD_autoprint(ctx);
  busy = 0;
  return rc;
}
