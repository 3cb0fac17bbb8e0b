// KOVUT's dialogs: help calls, the Open and Save dialogs, message boxes
// captioned with the installation's title, the overwrite question, the
// error dialog and the one-line input dialog of the language library.
#include "kovut.h"
#include "kovux.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Library-wide state, one per process.
std::mutex g_mu;
// The last id given to HE_setcontextid, which hands back the one it replaces.
DWORD g_contextid = 0;
// Filter chosen when the user accepts a file, counted from 1 as the dialog does; callers get
// theirs through the format argument instead.
DWORD g_filterindex = 0;
// Copy of the debug level parameter, 0 until UT_adjustparm fetches it; a later change of the
// parameter has no effect here before that call.
SHORT g_debuglevel = 0;
// Error and time-out of the latest error dialog; the dialog itself works from its own ErrorRun.
ULERROR g_errcode = 0;
SHORT g_errtimeout = 0;
HULINFO g_dialogctx = 0;  // context of the file dialog running, for the hook's centring

// 13000 means the user cancelled a file dialog, which UT_errdisplay passes over in silence; 13071
// stands for a dialog that could not be run.
constexpr ULERROR kUserAbort = 13000, kNoDialog = 13071;
constexpr UINT kErrorDialog = 2901, kInputDialog = 3013, kReplaceText = 2305;
constexpr int kFileTemplate = 1536;
constexpr UINT_PTR kErrorTimer = 1009;
constexpr int kHelpButton = 4;
constexpr SHORT kFrameFirst = 20, kFrameEnd = 21;  // item 20: the frame around the edit field

void copy(char* out, size_t size, const std::string& s) {
  if (!out || size == 0) return;
  // A longer text is cut to size - 1 characters and is still terminated.
  std::snprintf(out, size, "%s", s.c_str());
}

HWND main_popup(HULINFO ctx) {
  DWORD w = 0;
  UL_gethandle(ctx, &w, ULSLOT_MAINWND);
  // The last active popup is used so that a new box belongs to a dialog already open over the main
  // window; 0 means no owner.
  return w ? GetLastActivePopup(static_cast<HWND>(w)) : 0;
}

HINSTANCE language(HULINFO ctx) {
  // Stays 0 if no language library was set, which UT_overwrite tests for.
  DWORD inst = 0;
  UL_getparm(ctx, ULPARM_LANGINST, &inst);
  return static_cast<HINSTANCE>(inst);
}

ULERROR winhelp(HULINFO ctx, HWND window, UINT command, ULONG_PTR data) {
  char file[UL_PATHSIZE];
  // Only a failed lookup of the help file's path is reported; the result of WinHelpA is not passed
  // on.
  ULERROR rc = UL_getpathname(ctx, file, ULPATH_HELPFILE);
  if (rc) return rc;
  WinHelpA(window, file, command, data);
  return 0;
}

// ---- the file dialog's hook -------------------------------------------------------
constexpr int kPreviewButton = 228, kPreviewName = 111, kPreviewViewer = 112;
constexpr UINT kViewerShowFile = WM_USER;  // the page viewer's KOVVIEW_DISPFILE
constexpr WPARAM kFitWidth = 4;

void preview(HWND child) {
  char path[81] = "";
  // The hook's window is a child of the real file dialog, and it is the parent that answers
  // CDM_GETFILEPATH.
  SendMessageA(GetParent(child), CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path));
  HWND viewer = GetDlgItem(child, kPreviewViewer);
  // The viewer returns 0 when it could show the file, and only then does the name appear; a
  // missing viewer or a refused file gives a beep.
  if (viewer && SendMessageA(viewer, kViewerShowFile, kFitWidth, reinterpret_cast<LPARAM>(path)) == 0)
    SetDlgItemTextA(child, kPreviewName, path);
  else
    MessageBeep(0);
}

// ---- the error dialog --------------------------------------------------------------
struct ErrorRun {
  HULINFO ctx;
  ULERROR code;
  SHORT timeout;  // seconds, 0 for none
  // Seconds passed so far, counted in steps of 10 by error_tick.
  int elapsed = 0;
  bool help = false;
};

void show_error(HWND dlg, const ErrorRun& run) {
  // The two flags make Windows ignore the zero position and size, so only the layer changes.
  SetWindowPos(dlg, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  char text[256] = "";
  UL_xgeterrormessage(run.ctx, run.code, text);
  UL_errdebugstring(run.ctx, "error msg=", text);
  SetDlgItemTextA(dlg, 202, text);
  // The 10000 milliseconds must match the 10 that error_tick adds. A time-out of 0 or less sets no
  // timer and the dialog waits for the user.
  if (run.timeout > 0) SetTimer(dlg, kErrorTimer, 10000, nullptr);
}

// The count goes up by 10 seconds a tick; reaching or passing the time-out
// presses Cancel, so a time-out that is not a multiple of 10 still ends.
void error_tick(HWND dlg, ErrorRun& run) {
  run.elapsed += 10;
  // With a time-out of 15 the first tick gives 10 and goes on, and the second gives 20 and closes.
  // Sending Cancel as a command takes the button's own path, so the timer is stopped and help is
  // closed too.
  if (run.elapsed >= run.timeout) SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
}

void error_command(HWND dlg, ErrorRun& run, WORD id) {
  // Help stops the timer as well, so a user who asks for help is no longer timed out and must
  // close the dialog by hand.
  KillTimer(dlg, kErrorTimer);
  if (id == kHelpButton) {
    // A top-most dialog would cover the help window, so it leaves that layer first.
    SetWindowPos(dlg, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    run.help = true;
    DWORD topic = run.code / 1000;  // 13xxx errors share topic 13
    winhelp(run.ctx, dlg, HELP_CONTEXT, topic);
    return;
  }
  // Help is closed while dlg still exists, since it is the window that help was opened for.
  HE_close(run.ctx, dlg);
  EndDialog(dlg, id);
}

// The ErrorRun comes in with WM_INITDIALOG and is kept in the window's user data. Messages that
// arrive earlier find a null pointer and go on to UX_ncmsgproc, as do commands other than OK,
// Cancel and Help.
INT_PTR error_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* run = reinterpret_cast<ErrorRun*>(GetWindowLongPtrA(dlg, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG:
      // Stored before show_error runs, so that messages caused by it already find the run.
      SetWindowLongPtrA(dlg, GWLP_USERDATA, lp);
      show_error(dlg, *reinterpret_cast<ErrorRun*>(lp));
      UX_ncmsgproc(dlg, msg, wp, lp);
      return TRUE;
    case WM_ERASEBKGND:
      // The error picture is the background; without it the plate shows.
      if (UX_paintbmp(dlg, "KOVERROR", FALSE) == 0) return TRUE;
      break;
    case WM_TIMER:
      if (wp != kErrorTimer || !run) break;
      error_tick(dlg, *run);
      return TRUE;
    case WM_COMMAND: {
      WORD id = LOWORD(wp);
      if (!run || (id != IDOK && id != IDCANCEL && id != kHelpButton)) break;
      error_command(dlg, *run, id);
      return TRUE;
    }
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

ULERROR error_dialog(HULINFO ctx, ULERROR code, SHORT timeout) {
  UL_errdebuglong(ctx, "UT_errhelpdisplay err=", code);
  {
    // The lock covers just the two assignments. Held during the dialog, it would block any other
    // call that needs g_mu, and the mutex cannot be taken twice by one thread.
    std::lock_guard<std::mutex> g(g_mu);
    g_errcode = code;
    g_errtimeout = timeout;
  }
  char help[UL_PATHSIZE] = "";
  UL_getpathname(ctx, help, ULPATH_HELPFILE);
  UL_errdebugstring(ctx, "helpfile=", help);
  HWND owner = main_popup(ctx);
  // It may live on the stack because DialogBoxParamA returns only after the dialog has ended.
  ErrorRun run{ctx, code, timeout};
  INT_PTR r = DialogBoxParamA(language(ctx), MAKEINTRESOURCE(kErrorDialog), owner, error_proc, reinterpret_cast<LPARAM>(&run));
  // A dialog that cannot be created is reported as 13071. Otherwise the code itself goes to
  // UL_errmsg if its last two digits are 70 or more: 13872 does, 13102 does not. The caller gets 0
  // either way.
  if (r == -1) UL_errmsg(ctx, "UT_errhelpdisplay", kNoDialog);
  else if (code % 100 >= 70) UL_errmsg(ctx, "UT_errhelpdisplay", code);
  if (owner) SetFocus(owner);
  return 0;
}

// ---- the input dialog ---------------------------------------------------------------
struct BufferRun {
  HULINFO ctx;
  const char* label;
  const char* note;
  // Holds the starting text and receives the result, so it needs room for 79 bytes.
  char* text;
  // Set to 0 by OK and 1 by Cancel; untouched if the dialog could not be created.
  SHORT* cancelled;
};

void buffer_init(HWND dlg, const BufferRun& run) {
  char fmt[80] = "", caption[160];
  GetWindowTextA(dlg, fmt, sizeof fmt);
  // The caption in the dialog template is itself the format and gets one string, the label: "Enter
  // %s" with "Name" gives "Enter Name". A template's caption may therefore hold no other
  // conversion.
  std::snprintf(caption, sizeof caption, fmt, run.label ? run.label : "");
  SetWindowTextA(dlg, caption);
  SetDlgItemTextA(dlg, 103, run.note ? run.note : "");
  if (!run.note || !*run.note) ShowWindow(GetDlgItem(dlg, 103), SW_HIDE);
  SetDlgItemTextA(dlg, 101, run.label ? run.label : "");
  // 78 characters and the terminator make the 79 bytes that buffer_proc reads back.
  SendDlgItemMessageA(dlg, 102, EM_LIMITTEXT, 78, 0);
  SetDlgItemTextA(dlg, 102, run.text);
  UX_centerwindow(run.ctx, dlg);
}

INT_PTR buffer_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* run = reinterpret_cast<BufferRun*>(GetWindowLongPtrA(dlg, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dlg, GWLP_USERDATA, lp);
      buffer_init(dlg, *reinterpret_cast<BufferRun*>(lp));
      UX_ncmsgproc(dlg, msg, wp, lp);
      return TRUE;
    case WM_PAINT:
      UX_PaintRect(run ? run->ctx : 0, dlg, kFrameFirst, kFrameEnd);
      return TRUE;
    case WM_COMMAND:
      if (!run || (LOWORD(wp) != IDOK && LOWORD(wp) != IDCANCEL)) break;
      // The text is fetched only for OK, so Cancel leaves the caller's buffer as it was.
      if (LOWORD(wp) == IDOK) GetDlgItemTextA(dlg, 102, run->text, 79);
      *run->cancelled = LOWORD(wp) == IDOK ? 0 : 1;
      EndDialog(dlg, LOWORD(wp));
      return TRUE;
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

}  // namespace

// ---- help ----------------------------------------------------------------------------
KOV_EXPORT DWORD HE_setcontextid(HULINFO, DWORD id) {
  // Reading the old id and storing the new one happen under one lock, so no other thread's change
  // can be lost in between.
  std::lock_guard<std::mutex> g(g_mu);
  DWORD old = g_contextid;
  g_contextid = id;
  return old;
}

KOV_EXPORT ULERROR HE_help(HULINFO ctx, HWND window) { return winhelp(ctx, window, HELP_CONTENTS, 0); }
KOV_EXPORT ULERROR HE_helpcontext(HULINFO ctx, HWND window, DWORD id) { return winhelp(ctx, window, HELP_CONTEXT, id); }
KOV_EXPORT ULERROR HE_close(HULINFO ctx, HWND window) { return winhelp(ctx, window, HELP_QUIT, 0); }
KOV_EXPORT ULERROR HE_gethelpfile(HULINFO ctx, char* out) { return UL_getpathname(ctx, out, ULPATH_HELPFILE); }

// ---- file dialogs ---------------------------------------------------------------------
KOV_EXPORT UINT_PTR UT_FileOpenHook(HWND child, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == kPreviewButton) {
        preview(child);
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<OFNOTIFYA*>(lp);
      // CDN_INITDONE comes after the dialog has arranged its controls; centring on WM_INITDIALOG
      // would use a size that may still change.
      if (n && n->hdr.code == CDN_INITDONE) {
        // The dialog has its final size with the preview pane once it starts:
        // the hook sits in its child, so the dialog is the parent.
        UX_centerwindow(g_dialogctx, GetParent(child) ? GetParent(child) : child);
      }
      if (n && n->hdr.code == CDN_FILEOK) {
        std::lock_guard<std::mutex> g(g_mu);
        g_filterindex = n->lpOFN->nFilterIndex;
      }
      // FALSE on CDN_FILEOK lets the dialog accept the name and close.
      return FALSE;
    }
    default: return FALSE;
  }
}

KOV_EXPORT ULERROR UT_GetCommDlgError(HULINFO ctx) {
  // Has to be asked right after the failed dialog; 0 means that the user cancelled or closed it.
  // Any other value goes to the debug output and becomes 13071 for the caller.
  DWORD e = CommDlgExtendedError();
  UL_errdebuglong(ctx, "CommDlg Error=", static_cast<LONG>(e));
  return e ? kNoDialog : kUserAbort;
}

KOV_EXPORT ULERROR UT_ofngetfile(HULINFO ctx, const char* filter, const char* text, SHORT flags, char* file,
                                 const char* initdir, SHORT* format) {
  return UT_ofngetfileowned(ctx, 0, filter, text, flags, file, initdir, format);
}

KOV_EXPORT ULERROR UT_ofngetfileowned(HULINFO ctx, HWND owner, const char* filter, const char* text, SHORT flags,
                                      char* file, const char* initdir, SHORT* format) {
  // Filter and file are required; title text, initdir and format may be null.
  if (!filter || !file) return ULERR_OPTION;
  UL_errdebugstring(ctx, "UT_ofngetfile - filter=", filter);
  UL_errdebuglong(ctx, "    option=", flags);
  UL_errdebuglong(ctx, "    *pformat=", format ? *format : 0);
  UL_errdebugstring(ctx, "  initdir=", initdir ? initdir : "");
  // The filter's last character separates its pieces.
  std::string list = filter;
  // Windows wants the pieces ended by null characters and the list by one more. "Fax pages|*.TIF|"
  // ends in a bar, so each bar becomes a null and one is added below. A filter must therefore end
  // in its separator, or its last letter would be taken for one.
  if (!list.empty()) {
    char sep = list.back();
    for (char& c : list)
      if (c == sep) c = '\0';
  }
  list += '\0';
  // A short name gets a 256-byte buffer of the dialog's own; a long one is used in place.
  size_t have = std::strlen(file);
  // Starts empty, so the dialog opens without a name filled in.
  char own[256] = "";
  bool in_place = have >= 257;
  std::string dir = initdir ? initdir : "";
  while (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  UL_errdebugstring(ctx, "UT_filepath=", dir.c_str());
  char title[256] = "";
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  // The main window's last active popup need not be the window the user
  // works in (the phone panel while the command came from the Manager): a
  // caller that knows its window names it. A window not on the screen (the
  // Manager waiting as an icon) cannot hold a dialog the user sees.
  const bool shown = owner && IsWindow(owner) && IsWindowVisible(owner) && !IsIconic(owner);
  o.hwndOwner = shown ? owner : main_popup(ctx);
  o.hInstance = language(ctx);
  o.lpstrFilter = list.c_str();
  // The caller counts filters from 0 and the dialog from 1; without a format the first filter is
  // chosen.
  o.nFilterIndex = static_cast<DWORD>((format ? *format : 0) + 1);
  o.lpstrFile = in_place ? file : own;
  // For a long name the only size known of the caller's buffer is the length it holds, so the
  // result is limited to that.
  o.nMaxFile = in_place ? static_cast<DWORD>(have) : sizeof own;
  if (in_place) file[0] = '\0';
  o.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  o.lpstrFileTitle = title;
  o.nMaxFileTitle = sizeof title;
  // Null lets Windows use its own caption, such as "Save As".
  o.lpstrTitle = text && *text ? text : nullptr;
  o.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
  o.lpfnHook = UT_FileOpenHook;
  // Bit 2 selects the Save dialog, anything else the Open dialog.
  bool save = flags & 2;
  // Bit 1 demands an existing path and adds the preview pane from the language library; 0x10 keeps
  // the first and leaves out the pane.
  if (flags & 1) {
    o.Flags |= OFN_PATHMUSTEXIST;
    if (!(flags & 0x10)) {
      o.Flags |= OFN_ENABLETEMPLATE;
      o.lpTemplateName = MAKEINTRESOURCE(kFileTemplate);
    }
  }
  // Saving asks before it replaces a file, unless 0x200 turns that question off.
  if (save && !(flags & 0x200)) o.Flags |= OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN;
  if (flags & 0x100) o.Flags |= OFN_NOCHANGEDIR;
  if ((flags & 0x400) && (flags & 1)) o.Flags |= OFN_ALLOWMULTISELECT;
  // The hook gets no context from Windows, so it is left here before the dialog starts.
  g_dialogctx = ctx;
  BOOL ok = save ? GetSaveFileNameA(&o) : GetOpenFileNameA(&o);
  if (!ok) return UT_GetCommDlgError(ctx);
  // Copied on success only, so cancelling keeps a short name. The caller's buffer must have room
  // for 256 bytes.
  if (!in_place) std::memcpy(file, own, std::strlen(own) + 1);
  UL_errdebuglong(ctx, "UT_outcomp=", static_cast<LONG>(o.nFilterIndex));
  // Back to counting from 0: the second filter is 2 in the dialog and 1 for the caller.
  if (format) *format = static_cast<SHORT>(o.nFilterIndex - 1);
  return 0;
}

KOV_EXPORT ULERROR UT_extofngetfile(HULINFO ctx, const char* filter, const char* text, SHORT flags, LONG,
                                    char* file, const char* initdir, SHORT* format) {
  return UT_ofngetfile(ctx, filter, text, flags, file, initdir, format);
}

KOV_EXPORT ULERROR UT_getdosfile(HULINFO ctx, char* file, const char* filter, SHORT mode, SHORT* format) {
  if (!file) return ULERR_OPTION;
  std::string dir;
  char data[UL_PATHSIZE];
  // The file argument doubles as the starting folder: two or more characters are taken as the
  // folder, "." means the DATA folder, and an empty string gives none. The copy in dir is needed
  // because file is also where the result goes.
  if (std::strlen(file) > 1) dir = file;
  else if (std::strcmp(file, ".") == 0 && UL_getpathname(ctx, data, ULPATH_DATA) == 0) dir = data;
  // Mode 0 saves, any other mode opens, in both cases without the preview pane.
  return UT_ofngetfile(ctx, filter, nullptr, mode == 0 ? 2 : 0, file, dir.empty() ? nullptr : dir.c_str(), format);
}

KOV_EXPORT ULERROR UT_dosname(HULINFO ctx, char* file, const char* filter, const char*, SHORT mode, SHORT* format) {
  if (g_debuglevel > 1) UL_errdebug(ctx, "UT_dosname called");
  return UT_getdosfile(ctx, file, filter, mode, format);
}

// ---- boxes ------------------------------------------------------------------------------
KOV_EXPORT ULERROR UT_displaymessage(HULINFO ctx, const char* text, const char* caption, UINT style) {
  HWND owner = main_popup(ctx);
  // Brings the owner to the front first, so that the box does not open behind another program.
  if (owner) SetForegroundWindow(owner);
  // The value is the button pressed, or 0 if the box failed, and not an error number despite its
  // type.
  return static_cast<ULERROR>(MessageBoxA(owner, text ? text : "", caption ? caption : "", style));
}

KOV_EXPORT ULERROR UT_messagebox(HULINFO ctx, UINT id, const char* library, UINT style, SHORT* answer) {
  char text[256] = "", title[UL_PATHSIZE] = "";
  // With an id, library names where the message is loaded from; with id 0 it is the message text
  // itself, cut to 255 characters.
  if (id != 0) {
    ULERROR rc = UL_loadmessage(ctx, text, library, id);
    if (rc) return rc;
  } else {
    copy(text, sizeof text, library ? library : "");
  }
  UL_getpathname(ctx, title, ULPATH_TITLE);
  int r = UT_displaymessage(ctx, text, title, style);
  if (answer) *answer = static_cast<SHORT>(r);
  return 0;
}

KOV_EXPORT ULERROR UT_overwrite(HULINFO ctx, const char* name, SHORT* answer) {
  char tail[80] = "";
  HINSTANCE lang = language(ctx);
  if (!lang || LoadString(lang, kReplaceText, tail, sizeof tail) <= 0) {
    UL_errmsg(ctx, "UT_overwrite", 13796);  // "Cannot Load String"
    return 13796;
  }
  std::string question = std::string(name ? name : "") + " - " + tail;
  char title[UL_PATHSIZE] = "";
  UL_getpathname(ctx, title, ULPATH_TITLE);
  int r = UT_displaymessage(ctx, question.c_str(), title, MB_YESNOCANCEL | MB_ICONQUESTION);
  // Yes becomes 0, so a caller can go on when the answer is 0; No stays 7 and Cancel stays 2.
  if (answer) *answer = static_cast<SHORT>(r == IDYES ? 0 : r);
  return 0;
}

KOV_EXPORT ULERROR UT_errdisplay(HULINFO ctx, ULERROR code) {
  // Callers can hand on the result of a file dialog unchecked, since a cancelled one shows
  // nothing.
  if (code == kUserAbort) return 0;
  return error_dialog(ctx, code, 0);
}

KOV_EXPORT ULERROR UT_errdisplaynowait(HULINFO ctx, ULERROR code) {
  SHORT warnings = 0;
  UL_getparm(ctx, ULPARM_WARNINGS, &warnings);
  // The parameter is both switch and time-out: 0 shows nothing, 30 closes after 30 seconds, and a
  // negative value shows the dialog without a timer.
  if (warnings != 0) error_dialog(ctx, code, warnings);
  return 0;
}

KOV_EXPORT ULERROR UT_getbuffer(HULINFO ctx, HWND parent, const char* label, const char* note, char* text,
                                SHORT* cancelled) {
  if (!text || !cancelled) return ULERR_OPTION;
  BufferRun run{ctx, label, note, text, cancelled};
  INT_PTR r = DialogBoxParamA(language(ctx), MAKEINTRESOURCE(kInputDialog), parent, buffer_proc, reinterpret_cast<LPARAM>(&run));
  // Nothing was written to text or cancelled in this case, so the caller must look at the return
  // value first.
  if (r == -1) return kNoDialog;
  return 0;
}

// ---- files and pages --------------------------------------------------------------------
KOV_EXPORT ULERROR UT_checkfile(HULINFO ctx, const char* name, SHORT* kind, SHORT* missing) {
  // Counts as missing until the check succeeds, so every error of UL_checkfile is reported as a
  // missing file.
  if (missing) *missing = 1;
  SHORT k = 0;
  ULERROR rc = UL_checkfile(ctx, name, &k);
  if (kind) *kind = k;
  if (rc == 0 && missing) *missing = 0;
  return rc;
}

KOV_EXPORT SHORT UT_extension(const char* name, char* out) {
  std::string n = name ? name : "";
  size_t dot = n.find_last_of('.');
  // Only the first character behind the last dot is tested: "A.B.2" is numeric and becomes "A.B",
  // while "NAME." has nothing there and stays whole.
  bool numeric = dot != std::string::npos && dot + 1 < n.size() && n[dot + 1] >= '0' && n[dot + 1] <= '9';
  if (numeric) n.resize(dot);
  // The output needs room for the whole name and its terminator, since a name without a number is
  // copied uncut.
  if (out) std::memcpy(out, n.c_str(), n.size() + 1);
  return numeric ? 1 : 0;
}

KOV_EXPORT ULERROR UT_getpagecount(HULINFO ctx, const char* name, SHORT* count, SHORT* kind, SHORT* missing) {
  std::string n = name ? name : "";
  std::string base(n.size() + 1, '\0');
  SHORT k = 0, gone = 1, found = 0;
  if (UT_extension(n.c_str(), base.data())) {
    // Cut to the text itself; otherwise the page extension would be added behind the null
    // characters left in the buffer.
    base.resize(std::strlen(base.c_str()));
    int first = std::atoi(n.c_str() + base.size() + 1);
    // Counting starts at the page named, at least 1, and ends at 999, the last number of three
    // digits. Names are rebuilt with three digits, so DOC.1 looks for DOC.001.
    for (int page = std::max(first, 1); page <= 999; ++page) {
      char ext[8];
      std::snprintf(ext, sizeof ext, ".%03d", page);
      SHORT pk = 0, miss = 1;
      UT_checkfile(ctx, (base + ext).c_str(), &pk, &miss);
      // The first gap ends the document: with pages 001, 002, 003 and 005, starting at 001 gives 3
      // and starting at 004 gives 0 and missing.
      if (miss) break;
      // The kind of the first page found stands for the whole document.
      if (found++ == 0) k = pk;
    }
    gone = found ? 0 : 1;
  } else {
    // A name without a page number is a document of one page, or of none if the file is missing.
    UT_checkfile(ctx, n.c_str(), &k, &gone);
    found = gone ? 0 : 1;
  }
  if (count) *count = found;
  if (kind) *kind = k;
  if (missing) *missing = gone;
  return 0;
}

KOV_EXPORT ULERROR UT_getfilestat(HULINFO ctx, TIFFINFO* out, const char* name, SHORT* kind) {
  if (!out || !name) return ULERR_OPTION;
  std::memset(out, 0, sizeof *out);
  if (UL_gettiff(ctx, name, out, 0) == 0) {
    if (out->width > 0 && out->length > 0 && out->stripbytes > 0) {
      if (kind) *kind = 1;
      return 0;
    }
    UL_errmsg(ctx, "UT_getfilestat", 13915);
    return 13915;
  }
  // Cleared again, since the failed UL_gettiff was given the same structure to fill.
  std::memset(out, 0, sizeof *out);
  HANDLE f = CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) {
    UL_errmsg(ctx, "UT_getfilestat", 13102);
    return 13102;
  }
  unsigned char head[128];
  DWORD got = 0;
  ReadFile(f, head, sizeof head, &got, nullptr);
  for (DWORD i = 0; i < got; ++i) {
    unsigned char c = head[i];
    // Tab, line feed, form feed and return (9, 10, 12 and 13) are allowed; any other byte below 32
    // marks the file as not text. Only the first 128 bytes are examined, and an empty file passes.
    if (c <= 8 || c == 11 || (c >= 14 && c <= 31)) {
      CloseHandle(f);
      UL_errmsg(ctx, "UT_getfilestat", 23119);
      return 23119;
    }
  }
  TMSTRUCT tm{};
  DWORD size = 0;
  ULERROR rc = UL_GetFileAttribByHandle(ctx, f, &tm, &size);
  CloseHandle(f);
  if (rc) {
    UL_errmsg(ctx, "UT_getfilestat", rc);
    return rc;
  }
  out->filesize = static_cast<LONG>(size);
  char date[40] = "", time[20] = "";
  SHORT pm = 0;
  // The field takes 24 characters and the terminator; if the conversion fails it stays empty from
  // the clearing above.
  if (UL_tmstructtoa(date, time, &pm, 1, &tm) == 0) copy(out->filetime, 25, std::string(date) + " " + time);
  // Kind 2 is a text file and 1 a TIFF; on an error the caller's value is left alone.
  if (kind) *kind = 2;
  return 0;
}

KOV_EXPORT ULERROR UT_separatefile(char* folder, char* name, const char* path) {
  char whole[UL_PATHSIZE * 2];
  SHORT flag = 0;
  // UL_separatefile takes the name before the folder, the other way round from this function; the
  // full path it also returns is dropped.
  return UL_separatefile(0, whole, name, folder, path, &flag);
}

KOV_EXPORT ULERROR UT_createfont(HULINFO ctx, const char* face, SHORT height, SHORT width, SHORT weight,
                                 SHORT flags, HFONT* font) {
  return UX_createfont(ctx, face, height, width, weight, flags, font);
}

KOV_EXPORT ULERROR UT_adjustparm(HULINFO ctx) {
  SHORT level = 0;
  UL_getparm(ctx, ULPARM_DEBUGLEVEL, &level);
  std::lock_guard<std::mutex> g(g_mu);
  g_debuglevel = level;
  return 0;
}

// Closing one context leaves the library-wide values as they are, because they belong to the
// process.
KOV_EXPORT ULERROR UT_close(HULINFO) { return 0; }
