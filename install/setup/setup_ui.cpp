// Setup's program: start-up, main window, the install driver with its KOVINS
// dialogs, and the final steps.
#include "setup_ui.h"

#include "ddec.h"
#include "kovins_ids.h"
#include "modem.h"
#include "prompts.h"
#include "fs/fs.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace inst {

namespace {

// The one run of the program (setup is one window, one thread).
struct Run {
  SetupState* s = nullptr;
  HINSTANCE instance = 0;
  HWND mainwnd = 0;
  HWND box = 0;        // the modeless message box or progress box (994)
  bool meter = false;  // the box is the progress box (its meter is drawn)
  bool cancelled = false;
  bool debug = false;
  std::string helpfile;
  DWORD helpcontext = 101;
  std::vector<Country> countries;
  std::vector<ListEntry> selection;
  bool firstpass = true;
  bool madetarget = false;  // the target directory was made by the proceed step
  WORD result = 0;          // the driver's result, the program's exit code
};
Run g_run;

std::string text_of(SetupState* s, WORD id, const char* fallback) {
  std::string t;
  if (INS_loadmessage(s->ctx, &t, "", id) != 0) return fallback;
  return t;
}

bool setup_ui_file_exists(const std::string& name) {
  DWORD a = GetFileAttributes(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool dir_exists(const std::string& name) {
  DWORD a = GetFileAttributes(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string item_text(HWND dlg, int id, int max) {
  char buf[256] = {};
  GetDlgItemText(dlg, id, buf, std::min(max + 1, int(sizeof buf)));
  return buf;
}

HINSTANCE reslib(SetupState* s) {
  InsInfo* p = INS_lock(s->ctx);
  HINSTANCE lib = p ? p->reslib : 0;
  if (p) GlobalUnlock(s->ctx);
  return lib;
}

INT_PTR dialog(SetupState* s, WORD id, DLGPROC proc, LPARAM param) {
  return DialogBoxParam(reslib(s), MAKEINTRESOURCE(id), g_run.mainwnd, proc, param);
}

// An error in a box of its own (the detection's errors in the user dialog).
void show_error(SetupState* s, HWND owner, WORD error) {
  std::string text = std::to_string(error) + " - " + INS_errortext(s->ctx, error);
  MessageBox(owner, text.c_str(), (text_of(s, 430, "Installation") + text_of(s, 473, "Title")).c_str(),
             MB_OK | MB_ICONEXCLAMATION);
}

// ---- country (988) ----------------------------------------------------------

INT_PTR CALLBACK WN_inscountry(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      INS_centerwindow(g_run.s->ctx, dlg);
      for (const auto& c : g_run.countries) SendDlgItemMessage(dlg, IDC_INS_COUNTRY, LB_ADDSTRING, 0, LPARAM(c.name.c_str()));
      SendDlgItemMessage(dlg, IDC_INS_COUNTRY, LB_SETCURSEL, 0, 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        LRESULT at = SendDlgItemMessage(dlg, IDC_INS_COUNTRY, LB_GETCURSEL, 0, 0);
        if (at >= 0 && size_t(at) < g_run.countries.size()) g_run.s->country = g_run.countries[size_t(at)].code;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

WORD step_country(SetupState* s) {
  WORD err = INS_readcountries(s->ctx, s->sourcedir + "COUNTRY\\COUNTRY.LST", &g_run.countries);
  if (err) return err;
  if (g_run.countries.empty()) return 0;
  INT_PTR r = dialog(s, 988, WN_inscountry, 0);
  if (r == -1) return SETERR_NODIALOG;
  return r == IDOK ? WORD(0) : INSERR_CANCEL;
}

// ---- proceed (992) ----------------------------------------------------------

INT_PTR CALLBACK WN_insproceed(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  SetupState* s = g_run.s;
  switch (msg) {
    case WM_INITDIALOG: {
      INS_centerwindow(s->ctx, dlg);
      char line[120];
      std::snprintf(line, sizeof line, text_of(s, 496, "Version %s").c_str(), s->version.c_str());
      SetDlgItemText(dlg, IDC_INS_VERSION, line);
      // DISKSPACE is in bytes, as the space check takes it; the text says KB.
      std::snprintf(line, sizeof line, text_of(s, 497, "Space needed: %lu KB").c_str(),
                    static_cast<unsigned long>((std::max(s->diskspace, 0L) + 1023) / 1024));
      SetDlgItemText(dlg, IDC_INS_SPACE, line);
      SendDlgItemMessage(dlg, IDC_INS_TARGET, EM_LIMITTEXT, 80, 0);
      SetDlgItemText(dlg, IDC_INS_TARGET, s->path.c_str());
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        s->path = item_text(dlg, IDC_INS_TARGET, 80);
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// Reads the user's fields of an earlier installation's program INI file.
void read_defaults(SetupState* s) {
  std::string ini = s->path + "DATA\\" + s->program + ".ini";
  const std::pair<const char*, std::string*> keys[] = {
      {"USERNAME", &s->username},     {"COMPANYNAME", &s->company},   {"ADDRESS1", &s->address1},
      {"ADDRESS2", &s->address2},     {"DATANUMBER", &s->datanumber}, {"FAXNUMBER", &s->faxnumber},
      {"PHONENUMBER", &s->phonenumber}};
  for (const auto& [key, value] : keys) {
    char buf[80] = {};
    GetPrivateProfileString("GENERAL", key, "", buf, sizeof buf, ini.c_str());
    *value = buf;
  }
}

WORD step_proceed(SetupState* s) {
  if (!g_run.firstpass && g_run.madetarget) {
    RemoveDirectory(s->path.c_str());
    g_run.madetarget = false;
  }
  g_run.helpcontext = 102;
  INT_PTR r = dialog(s, 992, WN_insproceed, 0);
  if (r == -1) return SETERR_NODIALOG;
  if (r != IDOK) return INSERR_CANCEL;
  INS_stripstring(&s->path, s->path);
  if (s->path.size() < 2 || s->path[1] != ':') return SETERR_TARGETDRIVE;
  if (!std::isalpha(static_cast<unsigned char>(s->path[0]))) return SETERR_TARGETLETTER;
  s->path[0] = char(std::toupper(static_cast<unsigned char>(s->path[0])));
  if (s->path.back() != '\\') s->path += '\\';
  if (s->path.size() < 3 || s->path[2] != '\\') return SETERR_TARGETDRIVE;
  if (WORD err = INS_checkpathname(s)) return err;
  // Each path of the installation must fit the setting that holds it.
  if (WORD err = INS_checkpathlength(s)) return err;
  ULONGLONG avail = 0, total = 0, free = 0;
  if (GetDiskFreeSpaceEx(s->path.substr(0, 3).c_str(), &avail, &total, &free) &&
      avail < ULONGLONG(s->diskspace))
    return SETERR_NOSPACE;
  if (dir_exists(s->path)) {
    if (MessageBox(g_run.mainwnd, text_of(s, 494, "The directory exists. Continue?").c_str(),
                   text_of(s, 430, "Installation").c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return INSERR_CANCEL;
  } else {
    if (WORD err = INS_createpath(s, s->path)) return err;
    g_run.madetarget = true;
  }
  if (g_run.firstpass) read_defaults(s);
  g_run.firstpass = false;
  return 0;
}

// ---- message and progress box (994) ------------------------------------------

INT_PTR CALLBACK WN_insbox(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      INS_centerwindow(g_run.s->ctx, dlg);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dlg, &ps);
      HWND meter = GetDlgItem(dlg, IDC_INS_METER);
      if (g_run.meter && meter && IsWindowVisible(meter) == FALSE) {
        RECT r;
        GetWindowRect(meter, &r);
        MapWindowPoints(0, dlg, reinterpret_cast<POINT*>(&r), 2);
        SetupState* s = g_run.s;
        unsigned long long total = s->installsize ? s->installsize : 1;
        unsigned long long done = std::min(s->progress, total);
        RECT fill = r;
        fill.right = r.left + LONG((r.right - r.left) * done / total);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &fill, blue);
        DeleteObject(blue);
        INS_drawhiliterect(dlg, dc, r, 1, 0, 0);
      }
      EndPaint(dlg, &ps);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        g_run.cancelled = true;
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// Opens the box with the caption and two lines of the given strings; the
// meter shows only in the progress box.
WORD open_box(SetupState* s, WORD caption, WORD line1, WORD line2, bool meter) {
  g_run.meter = meter;
  g_run.box = CreateDialogParam(reslib(s), MAKEINTRESOURCE(994), g_run.mainwnd, WN_insbox, 0);
  if (!g_run.box) return SETERR_NODIALOG;
  SetWindowText(g_run.box, text_of(s, caption, "Installation").c_str());
  SetDlgItemText(g_run.box, IDC_INS_LINE1, text_of(s, line1, "").c_str());
  SetDlgItemText(g_run.box, IDC_INS_LINE2, text_of(s, line2, "").c_str());
  ShowWindow(GetDlgItem(g_run.box, IDC_INS_METER), SW_HIDE);
  ShowWindow(GetDlgItem(g_run.box, IDCANCEL), meter ? SW_SHOW : SW_HIDE);
  ShowWindow(g_run.box, SW_SHOW);
  UpdateWindow(g_run.box);
  return 0;
}

void close_box() {
  if (g_run.box && IsWindow(g_run.box)) DestroyWindow(g_run.box);
  g_run.box = 0;
}

// The progress box's poll: pending messages go through, Cancel ends with 2100.
WORD poll_box() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      return INSERR_CANCEL;
    }
    if (!g_run.box || !IsDialogMessage(g_run.box, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  if (g_run.box) InvalidateRect(g_run.box, nullptr, FALSE);
  return g_run.cancelled ? INSERR_CANCEL : WORD(0);
}

// ---- user information (997) ---------------------------------------------------

INT_PTR CALLBACK WN_insuser(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  SetupState* s = g_run.s;
  const std::pair<int, std::string*> fields[] = {
      {IDC_INS_USERNAME, &s->username},     {IDC_INS_COMPANY, &s->company},      {IDC_INS_ADDRESS1, &s->address1},
      {IDC_INS_ADDRESS2, &s->address2},     {IDC_INS_DATANUMBER, &s->datanumber}, {IDC_INS_FAXNUMBER, &s->faxnumber},
      {IDC_INS_PHONENUMBER, &s->phonenumber}};
  auto limit = [](int id) { return id <= IDC_INS_ADDRESS2 ? 30 : 20; };
  switch (msg) {
    case WM_INITDIALOG: {
      INS_centerwindow(s->ctx, dlg);
      for (const auto& [id, value] : fields) {
        SendDlgItemMessage(dlg, id, EM_LIMITTEXT, WPARAM(limit(id)), 0);
        SetDlgItemText(dlg, id, value->substr(0, size_t(limit(id))).c_str());
      }
      for (const auto& e : g_run.selection) SendDlgItemMessage(dlg, IDC_INS_SELECTION, LB_ADDSTRING, 0, LPARAM(e.text.c_str()));
      SendDlgItemMessage(dlg, IDC_INS_SELECTION, LB_SETCURSEL, WPARAM(s->selection), 0);
      // Each port is probed; the last one where a modem answers is chosen.
      int good = 0;
      for (int port = 1; port <= 4; ++port) {
        bool ok = INS_checkport(s, port) == 0;
        EnableWindow(GetDlgItem(dlg, IDC_INS_COM1 + port - 1), ok);
        if (ok) good = port;
      }
      if (good) {
        s->comport = good;
        CheckRadioButton(dlg, IDC_INS_COM1, IDC_INS_COM4, IDC_INS_COM1 + good - 1);
      } else {
        show_error(s, dlg, SETERR_NOPORT);
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: {
          for (const auto& [id, value] : fields) *value = item_text(dlg, id, limit(id));
          for (int port = 1; port <= 4; ++port) {
            if (IsDlgButtonChecked(dlg, IDC_INS_COM1 + port - 1) == BST_CHECKED) s->comport = port;
          }
          LRESULT at = SendDlgItemMessage(dlg, IDC_INS_SELECTION, LB_GETCURSEL, 0, 0);
          s->selection = at < 0 ? 0 : int(at);
          if (s->selection == 1) {
            s->vendor = 8;
          } else if (WORD err = INS_modem(s)) {
            show_error(s, dlg, err);
            return TRUE;  // the dialog stays
          }
          EndDialog(dlg, IDOK);
          return TRUE;
        }
        case IDC_INS_BACK:
          EndDialog(dlg, IDC_INS_BACK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

// Steps 3 and 4: the proceed dialog, then the user dialog (whose back button
// returns to the proceed dialog).
WORD step_target_and_user(SetupState* s) {
  if (WORD err = INS_readselectionlist(s->ctx, s->sourcedir + "FAX.LST", &g_run.selection)) return err;
  for (;;) {
    if (WORD err = step_proceed(s)) return err;
    // Running programs of an installation in the target are named before
    // anything needs what they hold (the user dialog probes the ports).
    if (WORD err = INS_checkrunning(s)) return err;
    if (WORD err = open_box(s, 430, 456, 435, false)) return err;
    // The box says to wait while the dialog looks at the ports; it stays up
    // behind the dialog, which takes the user's input: it takes none itself
    // (nor the activation a window manager may give the last window it maps).
    EnableWindow(g_run.box, FALSE);
    g_run.helpcontext = 106;
    INT_PTR r = dialog(s, 997, WN_insuser, 0);
    close_box();
    if (r == -1) return SETERR_NODIALOG;
    if (r == IDC_INS_BACK) continue;
    return r == IDOK ? WORD(0) : INSERR_CANCEL;
  }
}

// ---- next disk (900) ---------------------------------------------------------

INT_PTR CALLBACK WN_insdisk(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      INS_centerwindow(g_run.s->ctx, dlg);
      char line[120];
      std::snprintf(line, sizeof line, text_of(g_run.s, 498, "Please insert disk %d.").c_str(), int(lp));
      SetDlgItemText(dlg, IDC_INS_DISKTEXT, line);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// ---- failure (990) and all done (991) -------------------------------------------

struct Failure {
  WORD error;
  std::string text;
};

INT_PTR CALLBACK WN_insfailure(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      INS_centerwindow(g_run.s->ctx, dlg);
      const auto* f = reinterpret_cast<const Failure*>(lp);
      SetDlgItemText(dlg, IDC_INS_ERRNUMBER, std::to_string(f->error).c_str());
      SetDlgItemText(dlg, IDC_INS_ERRTEXT, f->text.c_str());
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

INT_PTR CALLBACK WN_insdone(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  SetupState* s = g_run.s;
  switch (msg) {
    case WM_INITDIALOG: {
      INS_centerwindow(s->ctx, dlg);
      // The print service starts automatically: the page says when that
      // is not with the machine, and why.
      std::string note;
      if (s->winversion != 2 || kovplat::svc::boot_start(&note) == kovplat::svc::BootStart::with_machine) note.clear();
      // The prompts that could not be converted are named here too.
      if (!s->promptsfailed.empty())
        note = (note.empty() ? "" : note + "\n") + "Not converted (kept as WAVE files): " + s->promptsfailed + ".";
      if (!note.empty()) SetDlgItemTextA(dlg, IDC_INS_STARTNOTE, note.c_str());
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDC_INS_START: {
          std::string cmd = INS_quoted(s->path + "PROGRAM\\" + s->program + ".EXE");
          // The program goes on once setup has ended: it keeps none of
          // setup's streams (a `setup | tee` would wait for it to end).
          UINT r = kovplat::start_outliving_program(cmd);
          INS_errdebugint(s->ctx, "start program=", long(r));
          EndDialog(dlg, IDC_INS_START);
          return TRUE;
        }
        case IDC_INS_HELP: {
          std::string cmd = "winhelp " + INS_quoted(s->path + "PROGRAM\\" + s->program + ".HLP");
          // The user reads on once setup has ended: none of setup's streams.
          UINT r = kovplat::start_outliving_program(cmd);
          INS_errdebugint(s->ctx, "start help=", long(r));
          return TRUE;
        }
        case IDOK:
        case IDCANCEL:
          EndDialog(dlg, LOWORD(wp));
          return TRUE;
      }
      break;
  }
  return FALSE;
}

WORD copy_country(SetupState* s) {
  if (s->country.empty()) return 0;
  std::string src = s->sourcedir + "COUNTRY\\COUNTRY." + s->country;
  if (!setup_ui_file_exists(src)) return 0;
  return INS_expandfile(s, s->path + "DATA\\COUNTRY.INI", src);
}

// Why a host folder takes no new file, in words (": <reason>"), as far as
// the system tells.
std::string unwritable_because(const std::string& host) {
  std::error_code ec;
  auto st = std::filesystem::status(host, ec);
  if (!std::filesystem::exists(st)) return ": it is not there and cannot be made";
  if (!std::filesystem::is_directory(st)) return ": it is a file, not a folder";
  if (::access(host.c_str(), W_OK) != 0) return std::string(": ") + std::strerror(errno);
  return "";
}

}  // namespace

WORD INS_addprogramgroup(SetupState* s) {
  WORD err = DDEC_initiate(s->ctx, g_run.instance, g_run.mainwnd, "PROGMAN", "PROGMAN");
  if (err) {
    INS_errdebugint(s->ctx, "INS_addprogramgroup initiate=", err);
    // The failure dialog says what did not answer.
    INS_errsavemsg(s->ctx, err, " No Program Manager (PROGMAN) answered.");
    return err;
  }
  std::vector<GroupItem> items;
  err = INS_readgrouplist(s, &items);
  if (!err) {
    for (const auto& cmd : INS_groupcommands(s->title, items)) {
      err = DDEC_execute(s->ctx, cmd.c_str());
      if (!err) err = DDEC_waitack(s->ctx);
      if (err) break;
    }
  }
  DDEC_terminate(s->ctx);
  INS_errdebugint(s->ctx, "INS_addprogramgroup=", err);
  return err;
}

WORD INS_add95printer(SetupState* s) {
  std::string write = "Write " + INS_quoted(s->sourcedir + "ADDPRINT.WRI");
  // The user reads it on after setup has ended.
  UINT r = kovplat::start_outliving_program(write);
  INS_errdebugint(s->ctx, "Write=", long(r));
  if (r < 32) return 0;
  r = WinExec("RunDLL32 Shell32,SHHelpShortcuts_RunDLL AddPrinter", SW_SHOWNORMAL);
  INS_errdebugint(s->ctx, "AddPrinter=", long(r));
  return 0;
}

WORD INS_alldone(SetupState* s) {
  // An installation without its uninstaller cannot be removed: a copy that
  // fails ends setup, naming the file, as any other copy does.
  WORD err = INS_copyuninstaller(s);
  INS_errdebugint(s->ctx, "INS_copyuninstaller=", err);
  if (err) return err;
  if ((err = INS_writeprogramini(s)) != 0) return err;
  if ((err = INS_writefaxini(s)) != 0) return err;
  if ((err = s->poll()) != 0) return err;
  if ((err = s->poll()) != 0) return err;
  // Where the meter ended against the install size of the disk set.
  INS_errdebugint(s->ctx, "progress=", long(s->progress));
  INS_errdebugint(s->ctx, "install size=", long(s->installsize));
  close_box();
  if ((err = INS_addprogramgroup(s)) != 0) return err;
  if (s->winversion == 2) {
    INS_removeservice(s);
    if ((err = INS_installservice(s)) != 0) return err;
    if (s->servicewasrunning && (err = INS_startservice(s)) != 0) return err;
  }
  if (s->winversion >= 1) INS_add95printer(s);
  g_run.helpcontext = 101;
  INT_PTR r = dialog(s, 991, WN_insdone, 0);
  if (r == -1) return SETERR_NODIALOG;
  return 0;
}

WORD INS_install(SetupState* s) {
  g_run.s = s;
  g_run.cancelled = false;
  g_run.firstpass = true;
  g_run.madetarget = false;
  if (s->path.empty()) s->path = "C:\\ORMENTEL\\";
  s->poll = [] { return poll_box(); };
  s->say = [](const std::string& what, const std::string& where) {
    if (!g_run.box) return;
    SetDlgItemText(g_run.box, IDC_INS_LINE1, what.c_str());
    SetDlgItemText(g_run.box, IDC_INS_LINE2, where.c_str());
  };
  s->askdisk = [s](int n) { return dialog(s, 900, WN_insdisk, LPARAM(n)) == IDOK; };
  WORD err = step_country(s);
  if (!err) err = step_target_and_user(s);
  // Nothing changes while programs of an installation in the target run.
  if (!err) err = INS_checkrunning(s);
  if (!err) err = INS_getfilesize(s);
  if (!err) err = open_box(s, 430, 431, 432, true);
  if (!err) {
    INS_winversion(s->ctx, &s->winversion);
    if (s->winversion == 2) {
      // The service lets go of the files setup replaces. It is only stopped
      // here, and made anew at the end: a setup that fails leaves it as it
      // was, and one that ran runs again either way.
      s->servicewasrunning = INS_servicerunning();
      if (s->servicewasrunning) INS_markservicestopped(s, true);
      INS_stopservice(s);
    }
    err = INS_makedirectories(s);
  }
  if (!err) err = INS_choosechipfiles(s);
  if (!err) err = copy_country(s);
  if (!err) {
    DeleteFile((s->path + "DATA\\KOV.dat").c_str());
    DeleteFile((s->path + "DATA\\PARM.dat").c_str());
    err = INS_expandfile(s, s->windir + "FAX.INI", s->sourcedir + (s->whichprogram == 0 ? "FAX.FAX" : "FAX.INI"));
  }
  if (!err && s->whichprogram != 0) err = INS_unpackfile(s, s->sourcedir + "txt.pck", s->path + "SCRIPT1");
  if (!err) err = INS_writeprogramini(s);
  if (!err) err = INS_writefaxini(s);
  if (!err) err = INS_expanddiskset(s);
  if (!err) err = INS_convertprompts(s);
  if (!err) err = INS_movecompressionlibrary(s);
  if (!err) err = INS_alldone(s);
  if (err) {
    INS_errdebugint(s->ctx, "INS_install=", err);
    close_box();
    if (err != INSERR_CANCEL) {
      // In words on standard error too (the dialog may be seen by no one),
      // with what kept setup from going on.
      INS_tellerror(s->ctx, "setup", "KOVINS", err, "", s->why);
      Failure f{err, INS_errortext(s->ctx, err)};
      if (!s->why.empty())
        f.text += "\n\n" + std::string(1, char(std::toupper(static_cast<unsigned char>(s->why[0])))) + s->why.substr(1) + ".";
      dialog(s, 990, WN_insfailure, LPARAM(&f));
    }
    if (s->sblib) {
      FreeLibrary(s->sblib);
      s->sblib = 0;
    }
    INS_movecompressionlibrary(s);
    if (s->servicewasrunning && INS_startservice(s) != 0)
      std::fprintf(stderr, "setup: %s\n", s->why.c_str());
  }
  if (s->sblib) {
    FreeLibrary(s->sblib);
    s->sblib = 0;
  }
  if (!err && !s->promptsfailed.empty())
    std::fprintf(stderr, "setup: the installation is complete, but these voice prompts were not converted (they are "
                         "kept as WAVE files): %s\n", s->promptsfailed.c_str());
  g_run.result = err;
  if (g_run.mainwnd) PostMessage(g_run.mainwnd, WM_CLOSE, 0, 0);
  return err;
}

// ---- main window -------------------------------------------------------------

void INS_paintbackground(HWND window, HDC dc) {
  RECT rc;
  GetClientRect(window, &rc);
  int y = 0;
  for (const auto& b : INS_bands(rc.bottom - rc.top)) {
    RECT band{rc.left, y, rc.right, y + b.height};
    HBRUSH br = CreateSolidBrush(RGB(0, 0, b.blue));
    FillRect(dc, &band, br);
    DeleteObject(br);
    y += b.height;
  }
}

WORD INS_createfont(SetupState* s, const char* face, int height, int width, int weight, int style, HFONT* out) {
  *out = 0;
  LOGFONT lf{};
  GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  if (face && *face) {
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%.31s", face);
  } else {
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
  }
  lf.lfCharSet = 1;
  lf.lfOutPrecision = 4;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfClipPrecision = 1;
  lf.lfStrikeOut = (style & 1) ? 1 : 0;
  lf.lfUnderline = (style & 2) ? 1 : 0;
  lf.lfItalic = (style & 4) ? 1 : 0;
  lf.lfWidth = width;
  lf.lfWeight = weight;
  lf.lfHeight = height;
  *out = CreateFontIndirect(&lf);
  if (!*out) {
    INS_errdebug(s->ctx, "INS_createfont failed");
    return INSERR_MEMORY;
  }
  return 0;
}

void INS_paintmaintext(SetupState* s, HWND, HDC dc) {
  int w = GetSystemMetrics(SM_CXSCREEN);
  INS_errdebugint(s->ctx, "screenxmax=", w);
  TitleSizes t = INS_titlesizes(w);
  SetBkMode(dc, TRANSPARENT);
  std::string title;
  HFONT f1 = 0, f2 = 0;
  if (INS_createfont(s, "ARIAL", t.height, t.width, 900, 4, &f1) != 0 ||
      INS_loadmessage(s->ctx, &title, "", 495) != 0 || INS_createfont(s, "ARIAL", t.height2, t.width2, 400, 4, &f2) != 0) {
    INS_errdebug(s->ctx, "INS_paintmaintext");
    if (f1) DeleteObject(f1);
    return;
  }
  HGDIOBJ old = SelectObject(dc, f1);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOut(dc, 10 + t.shadow, 10 + t.shadow, title.c_str(), int(title.size()));
  SetTextColor(dc, RGB(255, 255, 255));
  TextOut(dc, 10, 10, title.c_str(), int(title.size()));
  const char* second = "Setup installs the suite on this computer.";
  SelectObject(dc, f2);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOut(dc, 10 + t.shadow2, t.y2 + t.shadow2, second, int(std::strlen(second)));
  SetTextColor(dc, RGB(255, 255, 255));
  TextOut(dc, 10, t.y2, second, int(std::strlen(second)));
  SelectObject(dc, old);
  DeleteObject(f1);
  DeleteObject(f2);
}

LRESULT CALLBACK TST_wndprocmain(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      if (!g_run.debug && g_run.s) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        INS_paintbackground(hwnd, dc);
        INS_paintmaintext(g_run.s, hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      break;
    case WM_COMMAND:
      if (LOWORD(wp) == 126) {
        INS_install(g_run.s);
        return 0;
      }
      break;
    case WM_ENTERIDLE:
      if ((wp == 0 || wp == 2) && (GetAsyncKeyState(VK_F1) & 0x8000))
        WinHelp(hwnd, g_run.helpfile.c_str(), HELP_CONTEXT, g_run.helpcontext);
      return 0;
    case WM_DESTROY:
      WinHelp(hwnd, g_run.helpfile.c_str(), HELP_QUIT, 0);
      PostQuitMessage(g_run.result);
      return 0;
    case WM_INSTALL:
      INS_install(g_run.s);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

int INS_winmain(HINSTANCE instance, const char* cmdline, const std::string& self) {
  SetupState state;
  SetupState* s = &state;
  g_run = Run{};
  g_run.s = s;
  g_run.instance = instance;
  std::string line(cmdline ? cmdline : "");
  line = line.substr(0, 79);
  INS_stripstring(&line, line);
  if (INS_open(&s->ctx) != 0) return INSERR_MEMORY;
  WORD err = 0;
  std::string title = "Installation";
  std::string lookedfor;  // what the start-up did not find, in words
  std::string why;        // what kept it from going on, in words
  // A start-up error is said in words on standard error and in its box,
  // both from KOVINS: the loaded one, or before it is loaded (or when it
  // cannot be) the one found by its name.
  auto fail = [&](WORD e) {
    if (e != INSERR_CANCEL) {
      INS_tellerror(s->ctx, "setup", "KOVINS", e, lookedfor, why);
      std::string t = INS_librarytext(s->ctx, "KOVINS", 430), suffix = INS_librarytext(s->ctx, "KOVINS", 473);
      std::string caption = (t.empty() ? title : t) + (suffix.empty() ? "Title" : suffix);
      MessageBox(0, INS_errorbox(s->ctx, "KOVINS", e, lookedfor, why).c_str(), caption.c_str(),
                 MB_OK | MB_ICONEXCLAMATION);
    }
  };
  // The switch: -X names the source drive, -D the debug trace.
  if (!line.empty()) {
    if (line.size() != 2 || line[0] != '-' || !std::isalpha(static_cast<unsigned char>(line[1]))) {
      err = INSERR_GENERAL;
      lookedfor = "one switch, -<drive letter> or -D, on the command line \"" + line + "\"";
    } else {
      char c = char(std::toupper(static_cast<unsigned char>(line[1])));
      if (c == 'D') {
        g_run.debug = true;
      } else {
        s->sourcedrive = std::string(1, c) + ":\\";
      }
    }
  }
  size_t slash = self.find_last_of('\\');
  if (!err) {
    s->sourcedir = slash == std::string::npos ? "" : self.substr(0, slash + 1);
    if (s->sourcedir.size() < 2 || !std::isalpha(static_cast<unsigned char>(s->sourcedir[0])) || s->sourcedir[1] != ':') {
      err = SETERR_NODRIVE;
      lookedfor = "setup's own folder (the installation disk) on a drive of " + kovplat::install_root() +
                  "; setup lies at " + self;
    }
  }
  char dir[MAX_PATH] = {};
  GetWindowsDirectory(dir, sizeof dir);
  s->windir = dir;
  if (s->windir.empty() || s->windir.back() != '\\') s->windir += '\\';
  GetSystemDirectory(dir, sizeof dir);
  s->sysdir = dir;
  if (s->sysdir.empty() || s->sysdir.back() != '\\') s->sysdir += '\\';
  HINSTANCE lib = 0;
  std::string kovins = s->windir + "KOVINS.DLL";
  if (!err) {
    // A new installation root has no Windows folder yet (nor its drive):
    // made here, as the machine would have it, for the library to be copied
    // into.
    std::error_code ec;
    std::filesystem::create_directories(kovplat::to_host_path(s->windir), ec);
    err = INS_expandfile(s, kovins, s->sourcedir + "KOVINS.DLL");
    if (err == 906) {
      // The Windows folder takes no file: that is the error, not the library.
      INS_errdebugint(s->ctx, "KOVINS not copied=", err);
      why = INS_pathwords(s->windir) + ", the Windows folder, cannot be written" +
            unwritable_because(kovplat::to_host_path(s->windir)) + "; setup copies KOVINS.DLL there";
    } else {
      if (!err) lib = LoadLibrary(kovins.c_str());
      if (!lib) {
        INS_errdebugint(s->ctx, "KOVINS not loaded=", err);
        err = 13077;
        lookedfor = INS_pathwords(s->sourcedir + "KOVINS.DLL") + ", copied to " + INS_pathwords(kovins);
      }
    }
  }
  if (lib) {
    InsInfo* p = INS_lock(s->ctx);
    p->reslib = lib;
    if (g_run.debug) {
      p->debuglevel = 1;
      p->traceflag = 1;
    }
    GlobalUnlock(s->ctx);
    title = text_of(s, 430, "Installation");
  }
  std::string accel = lib ? text_of(s, 101, "SETUP").substr(0, 10) : "SETUP";
  if (!err && g_run.debug) {
    HANDLE f;
    if (UL_createfile(s->ctx, (s->windir + accel + ".deb").c_str(), 1, &f) == 0) {
      InsInfo* p = INS_lock(s->ctx);
      p->debugfile = f;
      GlobalUnlock(s->ctx);
    }
  }
  if (!err) {
    WNDCLASS wc{};
    wc.lpfnWndProc = TST_wndprocmain;
    wc.hInstance = instance;
    wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpszClassName = "window1";
    RegisterClass(&wc);
    DDEC_register(instance);
    const std::string ini = (s->sourcedrive.empty() ? s->sourcedir : s->sourcedrive) + "INSTALL.INI";
    err = INS_readinstallini(s, ini);
    if (err) lookedfor = INS_pathwords(ini);
  }
  if (!err && s->whichprogram != 5) {
    std::string name;
    if (INS_loadmessage(s->ctx, &name, "", WORD(7103 + 10 * s->whichprogram)) == 0) s->program = name.substr(0, 20);
    if (INS_loadmessage(s->ctx, &name, "", WORD(7104 + 10 * s->whichprogram)) == 0) s->title = name;
  }
  if (!err) {
    InsInfo* p = INS_lock(s->ctx);
    std::snprintf(p->title, sizeof p->title, "%s", s->title.c_str());
    GlobalUnlock(s->ctx);
    g_run.helpfile = self.substr(0, self.find_last_of('.')) + ".HLP";
    g_run.mainwnd = CreateWindow("window1", "Install", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                 GetSystemMetrics(SM_CYSCREEN), 0, 0, instance, nullptr);
    if (!g_run.mainwnd) err = INSERR_GENERAL;
  }
  if (!err) {
    InsInfo* p = INS_lock(s->ctx);
    p->mainwnd = p->debugwnd = g_run.mainwnd;
    GlobalUnlock(s->ctx);
    if (!setup_ui_file_exists(s->sourcedir + "FAX.LST")) {
      err = SETERR_NOFAXLST;
      lookedfor = INS_pathwords(s->sourcedir + "FAX.LST");
    }
  }
  int rc = err;
  if (!err) {
    PostMessage(g_run.mainwnd, WM_INSTALL, 0, 0);
    MSG m;
    while (GetMessage(&m, 0, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    rc = int(m.wParam);
  } else {
    fail(err);
    if (g_run.mainwnd) {
      // The window's end asks the loop to quit; no loop runs here.
      DestroyWindow(g_run.mainwnd);
      MSG m;
      PeekMessage(&m, 0, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
  }
  UnregisterClass("window1", instance);
  if (lib) FreeLibrary(lib);
  DeleteFile(kovins.c_str());
  INS_close(s->ctx);
  g_run = Run{};
  return rc;
}

}  // namespace inst
