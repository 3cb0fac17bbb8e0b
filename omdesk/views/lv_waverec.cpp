// The wave record window: a modeless form of the record dialog (template
// 4804) for recording through the sound card, driven by a loop that reads
// the window's commands (105 play, 106 record, 102 stop, 107 close) and
// enables its buttons by WM_USER messages.
#include "lvmedia.h"
#include "lvdialog.h"

#include "kovux.h"
#include "omsupport.h"
#include "kovlang_ids.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// LV_recordwave is the whole session: it opens the window, loops until the close command, and runs
// each play or recording to its end inside the loop. The window procedure starts no sound itself;
// it leaves a number in LV_usercommand, which LV_getwavecommand copies out and which stays set
// until it is cleared. Window, file name, title and text are kept in statics, so there can be one
// such window at a time. LV_openwaverecord fills them before the dialog is created, and
// LV_closewaverecord gives them up after success and failure alike.
constexpr WORD kWaverecTitle = 101, kWaverecText = 102, kWaverecElapsed = 104, kWaverecRec = 105, kWaverecSaveText = 160, kWaverecPlay = 236, kWaverecStop = 237;
// Used both as values of LV_usercommand and as the wParam of WM_USER. Some equal control ids
// above, such as 102 and 105, but the two sets are not compared with each other.
constexpr WORD kCmdStop = 102, kCmdPlay = 105, kCmdRec = 106, kCmdClose = 107;
constexpr WPARAM kRefresh = 111, kShowElapsed = 777;

HULINFO g_waverec_ctx = 0;
HWND g_window = 0;
HWND g_focus = 0;
int g_polls = 0;
// Counts EN_CHANGE. The first one after opening does not enable the save button, since filling the
// fields raises it too; a save sets the count to 1, so the very next edit does.
int g_changes = 0;
char g_file[VP_FILENAMELEN] = "";
char g_title[LV_TITLELEN] = "";
// Must have LV_TEXTLEN characters before the text control is read into it; LV_openwaverecord sees
// to that.
std::vector<char> g_text;

void refresh(HWND d) {
  LV_enableitem(d, kWaverecPlay, LV_exists(g_file));
  SetDlgItemText(d, kWaverecElapsed, "0");
  SetDlgItemText(d, kWaverecTitle, g_title);
  VP_devdata.localstart = GetTickCount();
  // Has to come last: setting the title above raises EN_CHANGE at once, which may just have
  // enabled this button.
  LV_enableitem(d, kWaverecSaveText, false);
}

// LV_writetextfile takes its input from the shared LV_filename, LV_header and LV_messagetext. They
// are saved, filled with this window's values for the one call and then restored, so another user
// of them finds them unchanged.
void waverec_save_text(HULINFO ctx, HWND d) {
  char title[LV_TITLELEN] = "";
  GetDlgItemText(d, kWaverecTitle, title, LV_TITLELEN);
  GetDlgItemText(d, kWaverecText, g_text.data(), LV_TEXTLEN);
  // The side file is written from the dialog's own copies.
  char savedname[VP_FILENAMELEN], savedtitle[LV_TITLELEN], savedtext[LV_TEXTLEN];
  std::memcpy(savedname, LV_filename, sizeof savedname);
  std::memcpy(savedtitle, LV_header, sizeof savedtitle);
  std::memcpy(savedtext, LV_messagetext, sizeof savedtext);
  std::snprintf(LV_filename, VP_FILENAMELEN, "%s", g_file);
  std::snprintf(LV_header, LV_TITLELEN, "%s", title);
  std::snprintf(LV_messagetext, LV_TEXTLEN, "%s", g_text.data());
  LV_writetextfile(ctx);
  std::memcpy(LV_filename, savedname, sizeof savedname);
  std::memcpy(LV_header, savedtitle, sizeof savedtitle);
  std::memcpy(LV_messagetext, savedtext, sizeof savedtext);
  // refresh writes g_title back into the title field, so the saved title must be kept here too.
  std::snprintf(g_title, LV_TITLELEN, "%s", title);
  g_changes = 1;
  LV_enableitem(d, kWaverecSaveText, false);
  SetFocus(GetDlgItem(d, kWaverecText));
}

BOOL waverec_command(HULINFO ctx, HWND d, WORD id, WORD code) {
  switch (id) {
    case kWaverecRec:
      UL_errdebug(ctx, "start recording");
      LV_usercommand = kCmdRec;
      return TRUE;
    case kWaverecPlay:
      UL_errdebug(ctx, "start play");
      LV_usercommand = kCmdPlay;
      return TRUE;
    case kWaverecStop:
      UL_errdebug(ctx, "stop");
      LV_usercommand = kCmdStop;
      return TRUE;
    // The window is not destroyed here: LV_recordwave sees the command, leaves its loop and closes
    // it.
    case 2:
      LV_usercommand = kCmdClose;
      return TRUE;
    // IsDialogMessage turns Enter into command 1 (IDOK), so the line break is put into the text by
    // hand.
    case 1: {
      HWND edit = GetDlgItem(d, kWaverecText);
      SetFocus(edit);
      SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("\r\n"));
      return TRUE;
    }
    case kWaverecTitle:
    case kWaverecText:
      if (code == EN_CHANGE && ++g_changes > 1) LV_enableitem(d, kWaverecSaveText, true);
      return TRUE;
    case kWaverecSaveText:
      waverec_save_text(ctx, d);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR WN_lvwaverecord(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = g_waverec_ctx;
  switch (msg) {
    case WM_INITDIALOG: {
      // Stored here and not after CreateDialogParamA, so that it is valid for everything done
      // during creation.
      g_window = d;
      LV_centerdialog(ctx, d);
      SetDlgItemText(d, kWaverecText, g_text.data());
      char title[UL_PATHSIZE] = "Record File";
      LV_loadstring(ctx, title, IDS_RECORDFILE);
      SetWindowText(d, (std::string(title) + " - " + g_file).c_str());
      refresh(d);
      return TRUE;
    }
    case WM_USER: {
      const bool on = lp != 0;
      switch (wp) {
        case kCmdPlay: LV_enableitem(d, kWaverecPlay, on); break;
        case kCmdStop: LV_enableitem(d, kWaverecStop, on); break;
        case kCmdRec:
          LV_enableitem(d, kWaverecRec, on);
          refresh(d);
          break;
        case kRefresh: refresh(d); break;
        case kShowElapsed: {
          const DWORD start = VP_devdata.localstart;
          // The unsigned difference stays right when the tick count wraps. Whole seconds are
          // shown: 3500 ms gives 3.
          SetDlgItemInt(d, kWaverecElapsed, start ? (GetTickCount() - start) / 1000 : 0, FALSE);
          break;
        }
        default: break;
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (waverec_command(ctx, d, LOWORD(wp), HIWORD(wp))) return TRUE;
      break;
    default:
      if (LV_mediamessage(d, msg, wp)) return TRUE;
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// On failure it cleans up after itself, so the caller must not close the window again.
ULERROR LV_openwaverecord(HULINFO ctx, const char* name) {
  g_waverec_ctx = ctx;
  g_focus = GetFocus();
  LV_usercommand = 0;
  g_polls = 0;
  g_changes = 0;
  std::snprintf(g_file, sizeof g_file, "%s", name);
  g_text.assign(LV_TEXTLEN, 0);
  ULERROR rc = LV_readtextfile(ctx, g_file, g_title, g_text.data(), 0);
  if (!rc) {
    DWORD main = 0;
    UL_gethandle(ctx, &main, 101);
    HWND w = CreateDialogParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_RECORDBITS), static_cast<HWND>(main), WN_lvwaverecord,
                                0);
    if (!w) rc = LVERR_NODIALOG;
    else ShowWindow(w, SW_SHOW);
  }
  if (rc) {
    UL_errmsg(ctx, "LV_openwaverecord", rc);
    LV_closewaverecord(ctx);
  }
  return rc;
}

// Handles waiting messages and reports the command without clearing it. With a command already set
// the queue is emptied; otherwise it stops at the message that brings one and leaves the rest for
// later.
ULERROR LV_getwavecommand(HULINFO, SHORT countelapsed, SHORT* waverec_command) {
  *waverec_command = 0;
  MSG msg;
  auto dispatch = [&] {
    // A modeless dialog gets its Tab, Enter and Escape handling only if its messages pass through
    // IsDialogMessage.
    if (g_window && IsDialogMessage(g_window, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  };
  if (LV_usercommand)
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) dispatch();
  // Calls 51, 102 and so on renew the elapsed time, which keeps it from being redrawn at each
  // poll.
  if (g_window && countelapsed && ++g_polls % 51 == 0) PostMessage(g_window, WM_USER, kShowElapsed, 0);
  while (!LV_usercommand && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) dispatch();
  *waverec_command = LV_usercommand;
  return 0;
}

ULERROR LV_clearwavecommand(HULINFO) {
  LV_usercommand = 0;
  return 0;
}

// Works with no window open and may be called twice, since both handles are zeroed after use.
ULERROR LV_closewaverecord(HULINFO) {
  g_text.clear();
  if (g_window) DestroyWindow(g_window);
  g_window = 0;
  LV_usercommand = 0;
  if (g_focus) SetFocus(g_focus);
  g_focus = 0;
  return 0;
}

ULERROR LV_recordwave(HULINFO ctx, const char* name) {
  if (ULERROR rc = LV_openwaverecord(ctx, name)) return rc;
  ULERROR rc = 0;
  for (;;) {
    SHORT waverec_command = 0;
    LV_getwavecommand(ctx, 1, &waverec_command);
    if (waverec_command == kCmdClose) break;
    if (waverec_command != kCmdPlay && waverec_command != kCmdRec) {
      // A Stop with nothing running has no effect and is dropped.
      if (waverec_command) LV_clearwavecommand(ctx);
      // Until the window's next message, at most a second.
      LV_waitusercommand(ctx, 0, 0, 1000);
      continue;
    }
    const bool rec = waverec_command == kCmdRec;
    // Cleared before the sound starts, so that the command that began it is not still set while it
    // runs.
    LV_clearwavecommand(ctx);
    PostMessage(g_window, WM_USER, kCmdPlay, 0);
    PostMessage(g_window, WM_USER, kCmdRec, 0);
    PostMessage(g_window, WM_USER, kCmdStop, 1);
    WORD dummy = 0;
    if (rec) {
      rc = LV_soundrecordwave(ctx, name, &dummy);
      UL_errdebugint(ctx, "LV_recordfile = ", static_cast<LONG>(rc));
    } else {
      rc = LV_devplaywave(ctx, 2, name, OM_global.PLAYVOLUME, &dummy);
    }
    UL_errdebugint(ctx, "recordfile checkstatus = ", static_cast<LONG>(rc));
    VP_devdata.localbusy = 0;
    PostMessage(g_window, WM_USER, kCmdStop, 0);
    PostMessage(g_window, WM_USER, kCmdPlay, 1);
    // Comes after Play's message because its refresh has the last word: with no file recorded,
    // Play is disabled again.
    PostMessage(g_window, WM_USER, kCmdRec, 1);
    LV_clearwavecommand(ctx);
    UL_errdebug(ctx, "after LV_recordfile");
  }
  LV_closewaverecord(ctx);
  // A failed play or recording does not end the loop, so this is the result of the last one, or 0
  // if none was run.
  return rc;
}
