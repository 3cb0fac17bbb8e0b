// The table of the entry points OMDESK calls that no subsystem provides yet,
// and the one placeholder behind them.
#include "omnotbuilt.h"

#include <cstdio>
#include <cstring>

// Sorts the entry points into steps, which the program may pass over, and commands, which the user
// has asked for. OM_missing looks a caller's name up here and writes it to the debug trace. For a
// step it then returns 0 so that the caller carries on; for a command it shows a message box and
// returns ULERR_NOTBUILT.
const OMNOTBUILT OM_notbuilt[] = {
    // Steps of the start, the poll and the end.
    {"OM_start", OMNB_STEP},        {"LV_wndcancel", OMNB_STEP},
    {"LV_setlogonmailbox", OMNB_STEP}, {"LV_convertwave", OMNB_STEP}, {"LV_spexit", OMNB_STEP},
    {"LV_checkwavesupport", OMNB_STEP}, {"LV_freeviewbuffers", OMNB_STEP}, {"KOVDLG", OMNB_STEP},
    // Commands: dialogs, views and programs.
    {"OM_configure", OMNB_COMMAND}, {"OM_aboutmodem", OMNB_COMMAND}, {"OM_wnddiag", OMNB_COMMAND},
    {"LB_wndsetup", OMNB_COMMAND},  {"LB_wndmemo", OMNB_COMMAND},   {"LB_wndviewlog", OMNB_COMMAND},
    {"LV_wndviewvoice", OMNB_COMMAND}, {"LV_wndviewfax", OMNB_COMMAND},
    {"LV_wndviewdata", OMNB_COMMAND}, {"LV_wndplayfile", OMNB_COMMAND}, {"LV_recordvoicefile", OMNB_COMMAND},
    {"LV_importwave", OMNB_COMMAND}, {"LV_exportwave", OMNB_COMMAND}, {"LV_wndbbssend", OMNB_COMMAND},
    {"LV_wndspeakerphone", OMNB_COMMAND}, {"LV_wndmanual", OMNB_COMMAND}, {"LV_showtutorial", OMNB_COMMAND},
    {"LV_wndmailbox", OMNB_COMMAND}, {"LV_resamplewave", OMNB_COMMAND},
    {"LV_wndsetdataparm", OMNB_COMMAND}, {"LV_openvoicefile", OMNB_COMMAND}, {"LV_openfile", OMNB_COMMAND},
};
const int OM_notbuiltcount = static_cast<int>(sizeof OM_notbuilt / sizeof OM_notbuilt[0]);

ULERROR OM_missing(HULINFO ctx, const char* name) {
  // A name that is not in the table keeps this kind, so it gets the message box and not a silent
  // 0.
  SHORT kind = OMNB_COMMAND;
  for (const OMNOTBUILT& e : OM_notbuilt)
    if (std::strcmp(e.name, name) == 0) kind = e.kind;
  UL_errdebugstring(ctx, "not built: ", name);
  if (kind == OMNB_STEP) return 0;
  // Text and title are filled beforehand because the return codes of the two calls that may
  // replace them are not looked at.
  char text[UL_PATHSIZE] = "This function is not available in this version.";
  UL_loadmessage(ctx, text, "KOVLANG", 9997);
  char title[UL_PATHSIZE] = "OMDESK";
  UL_getpathname(ctx, title, ULPATH_TITLE);
  // Stays 0 if no handle is stored, and the box then has no owner.
  DWORD main = 0;
  UL_gethandle(ctx, &main, 101);
  MessageBox(static_cast<HWND>(main), text, title, MB_OK | MB_ICONINFORMATION);
  return ULERR_NOTBUILT;
}
