// The printer-port monitor and the spooler: the monitor watches the port
// files that the fax printer writes into the Windows system folder and copies
// each new one into SPOOL\; the spooler converts every spool file into fax
// pages in the work folder and hands the document to the fax manager's
// window (ORM_SPOOLDOC with the page count and a global atom naming the
// pages), starting the manager when it is not running.
//
// A spool file goes only once its job is done with: handed over, cancelled
// by the user or in the stream, or without pages. A stopping service leaves
// it in SPOOL\ for the next start; a manager that does not take the document
// leaves it for the next change of SPOOL\ or the first manager window that
// comes (looked for every few seconds while documents wait: the manager may
// be started by the user once its modem is back, and nothing else would
// tell the spooler); a spool file that fails otherwise is moved to
// SPOOL\FAILED\ so the job is not lost.
//
// From the moment a port file is taken until SPOOL\ is empty again, the note
// KOVPMON.WAIT beside the port files says why the documents wait: the fax
// printer's backend keeps its CUPS job open, with those words as its status,
// until the note is gone.
//
// A job cancelled in CUPS before OMDESK took its document leaves a request
// beside the port files: the monitor withdraws the port file while it has
// not taken it, the spooler the spooled document before it converts it (it
// alone hands documents over, so a hand-over under way is never cut short:
// a document OMDESK has is OMDESK's).
#include "pmon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitManagerMs = 30000, kBusyMs = 60000, kCloseManagerMs = 20000;
// A window of the manager's class that is not (yet) marked as the manager.
const HWND kInvalidManager = static_cast<HWND>(0xFFFFFFFFu);

struct Monitor {
  std::vector<std::string> ports;
  std::vector<ULONGLONG> times;
  std::string sysdir, workdir, program;
  HANDLE spooler = 0;
  HANDLE stop_event = 0;
  HWND started_manager = 0;
};
Monitor g;
// Held by the monitor while it notes a document and puts its spool file in
// place, and by the spooler while it finds SPOOL\ empty and removes the note:
// a document that comes meanwhile keeps its note.
std::mutex g_note_mu;

std::string spool_dir(HULINFO ctx) {
  char path[UL_PATHSIZE] = "";
  UL_getparm(ctx, ULPARM_PATH, path);
  std::string p = path;
  if (!p.empty() && p.back() != '\\') p += '\\';
  return p + "SPOOL\\";
}

void page_name(const std::string& base, int n, char* out, size_t size) {
  std::snprintf(out, size, "%s.%03d", base.c_str(), n);
}

void delete_pages(const std::string& base, int pages) {
  char name[UL_PATHSIZE];
  for (int i = 1; i <= pages; ++i) {
    page_name(base, i, name, sizeof name);
    DeleteFile(name);
  }
}

// Keeps a spool file that could not be converted in SPOOL\FAILED\.
void set_aside(HULINFO ctx, const std::string& spool) {
  std::string dir = spool_dir(ctx) + "FAILED\\";
  CreateDirectory(dir.c_str(), nullptr);
  std::string name = dir + spool.substr(spool.find_last_of('\\') + 1);
  if (!MoveFileEx(spool.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    UL_errdebugstring(ctx, "cannot set aside ", spool.c_str());
    return;
  }
  UL_errdebugstring(ctx, "spool file kept in ", name.c_str());
}

bool is_manager(HWND w) { return w && GetClassLong(w, 0) == ORM_CLASSID; }

std::string wait_note_path() { return g.sysdir.empty() ? std::string() : g.sysdir + PM_WAITNOTE; }

// The note beside the port files, written whole (the backend never reads
// half of it).
void write_wait_note(HULINFO ctx, const std::string& words) {
  const std::string note = wait_note_path();
  if (note.empty()) return;
  const std::string tmp = note + ".TMP";
  HANDLE h = CreateFile(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  DWORD put = 0;
  const std::string line = words + "\n";
  bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &put, nullptr) &&
            put == line.size();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok || !MoveFileEx(tmp.c_str(), note.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFile(tmp.c_str());
    UL_errdebugstring(ctx, "cannot write ", note.c_str());
  }
}

// SPOOL\ is empty: no document waits, the note goes.
void settle_wait_note(HULINFO ctx);

// A small file read whole (a key or a note); empty when it cannot be read.
std::string read_small(const std::string& path) {
  HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return {};
  char buf[4096];
  DWORD got = 0;
  const bool ok = ReadFile(h, buf, sizeof buf, &got, nullptr);
  CloseHandle(h);
  return ok ? std::string(buf, got) : std::string();
}

// The side file of a spool file that holds its job's key.
std::string job_of(const std::string& spool) { return spool.substr(0, spool.find_last_of('.')) + ".JOB"; }

// A spool file that is done with goes with its side file.
void drop_spool(const std::string& spool) {
  DeleteFile(spool.c_str());
  DeleteFile(job_of(spool).c_str());
}

// The key a cancelled job's request holds, when the backend wrote it: a
// request named for a job (KOVCANCEL.<number>), a plain file of the folder's
// owner (the backend writes as that owner) or of this service's user. What
// another user may have put beside the port files (a link to the job's
// mark, a FIFO, a name that leads out of the folder) is not read: it
// withdraws nothing and never holds the monitor.
std::string request_key(const char* leaf) {
  const char* id = leaf + std::strlen(PM_CANCELPREFIX);
  if (std::strncmp(leaf, PM_CANCELPREFIX, std::strlen(PM_CANCELPREFIX)) != 0 || !*id ||
      std::strspn(id, "0123456789") != std::strlen(id))
    return {};
  struct stat folder {};
  if (stat(kovplat::to_host_path(g.sysdir).c_str(), &folder) != 0) return {};
  const int fd = open(kovplat::to_host_path(g.sysdir + leaf).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  std::string key(4096, '\0');
  ssize_t got = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == folder.st_uid || st.st_uid == geteuid()))
    got = read(fd, key.data(), key.size());
  close(fd);
  key.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return key;
}

// The requests of cancelled jobs beside the port files: path and key.
std::vector<std::pair<std::string, std::string>> cancel_requests() {
  std::vector<std::pair<std::string, std::string>> found;
  if (g.sysdir.empty()) return found;
  WIN32_FIND_DATA fd;
  HANDLE f = FindFirstFile((g.sysdir + PM_CANCELPREFIX "*").c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return found;
  do {
    const std::string key = request_key(fd.cFileName);
    if (!key.empty()) found.emplace_back(g.sysdir + fd.cFileName, key);
  } while (FindNextFile(f, &fd));
  FindClose(f);
  return found;
}

// A cancelled job is done with: its requests go, and the backend's mark
// when it still names that job (no port file of another job is taken for it).
void forget_cancelled(const std::string& key) {
  for (const auto& [request, cancelled] : cancel_requests())
    if (cancelled == key) DeleteFile(request.c_str());
  const std::string mark = g.sysdir + PM_JOBMARK;
  if (!g.sysdir.empty() && read_small(mark) == key) DeleteFile(mark.c_str());
}

// A request that came while its document was handed over (or set aside)
// found it gone: it goes too.
void forget_late_requests(const std::string& spool) {
  const std::string key = read_small(job_of(spool));
  if (key.empty()) return;
  for (const auto& [request, cancelled] : cancel_requests())
    if (cancelled == key) DeleteFile(request.c_str());
}

// The spool file's job was cancelled: it goes, with the request.
bool withdraw_if_cancelled(HULINFO ctx, const std::string& spool) {
  const std::string key = read_small(job_of(spool));
  if (key.empty()) return false;
  for (const auto& request : cancel_requests()) {
    if (request.second != key) continue;
    drop_spool(spool);
    forget_cancelled(key);
    UL_errdebugstring(ctx, "cancelled job withdrawn: ", spool.c_str());
    return true;
  }
  return false;
}

// The port files whose job was cancelled before the monitor took them go,
// with their request. A port file belongs to the job the backend's mark
// names (the backend gives one document at a time, its mark first).
void withdraw_cancelled_ports(HULINFO ctx) {
  const auto requests = cancel_requests();
  if (requests.empty()) return;
  const std::string mark = read_small(g.sysdir + PM_JOBMARK);
  for (const auto& [request, cancelled] : requests) {
    if (cancelled != mark) continue;
    bool withdrawn = false;
    for (const auto& port : g.ports) {
      const std::string file = g.sysdir + port;
      if (GetFileAttributes(file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
      withdrawn = DeleteFile(file.c_str()) || withdrawn;
      UL_errdebugstring(ctx, "cancelled job withdrawn: ", file.c_str());
    }
    // Taken already: the spooler withdraws the spooled document.
    if (withdrawn) forget_cancelled(cancelled);
  }
}

// Why a document waits for the manager, in words, from the hand-over's error.
std::string waits_because(ULERROR rc) {
  const std::string prog = g.program + " (" + kovplat::to_host_path(g.program) + ")";
  std::string why;
  switch (rc) {
    case PMERR_BUSY: why = "OMDESK did not take it: its window stayed busy"; break;
    case ULERR_USERABORT: why = "OMDESK was started (" + prog + ") but its window did not come within 30 s"; break;
    case 2: why = "OMDESK cannot be started: there is no program " + prog; break;
    case 3: why = "OMDESK cannot be started: there is no folder for " + prog; break;
    default: why = "OMDESK cannot be started: " + prog + " could not be run"; break;
  }
  return "the fax waits in the fax print service for OMDESK, which did not take it (" + why +
         "); it goes to OMDESK as soon as OMDESK runs";
}

}  // namespace

ULERROR DAE_GetFileTime(HULINFO ctx, const char* file, SHORT which, ULONGLONG* out) {
  *out = 0;
  HANDLE h = CreateFile(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return static_cast<ULERROR>(GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED);
  FILETIME t[3] = {};
  BOOL ok = GetFileTime(h, &t[0], &t[1], &t[2]);
  CloseHandle(h);
  if (!ok || which < 0 || which > 2) return ULERR_NOFILEINFO;
  *out = (static_cast<ULONGLONG>(t[which].dwHighDateTime) << 32) | t[which].dwLowDateTime;
  return 0;
}

ULERROR DAE_GetPrinterPorts(HULINFO ctx, const char* driver, std::vector<std::string>* ports) {
  ports->clear();
  DWORD needed = 0, count = 0;
  EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return PMERR_NOPRINTERS;
  std::vector<BYTE> buf(needed);
  if (!EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &count)) return ULERR_SYSTEM;
  auto* info = reinterpret_cast<PRINTER_INFO_2*>(buf.data());
  for (DWORD i = 0; i < count; ++i) {
    if (!info[i].pDriverName || !info[i].pPortName || strcasecmp(info[i].pDriverName, driver) != 0) continue;
    std::string port = std::string(info[i].pPortName).substr(0, 255);
    bool seen = false;
    for (const auto& p : *ports) seen = seen || strcasecmp(p.c_str(), port.c_str()) == 0;
    if (!seen) ports->push_back(port);
  }
  return 0;
}

ULERROR DAE_TestWritable(HULINFO, const std::string& dir) {
  std::string probe = dir + "kovdrv.tst";
  HANDLE h = CreateFile(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(h);
  DeleteFile(probe.c_str());
  return 1;
}

ULERROR DAE_ReadFaxIni(HULINFO ctx, std::string* workdir, std::string* program) {
  char windir[UL_PATHSIZE] = "";
  GetWindowsDirectory(windir, sizeof windir);
  std::string file = std::string(windir) + "\\FAX.ini";
  auto key = [&](const char* k) {
    char buf[81] = "";
    GetPrivateProfileString("FAX", k, "YYYY", buf, sizeof buf, file.c_str());
    return std::string(buf);
  };
  auto slash = [](std::string s) { return s.empty() || s.back() == '\\' ? s : s + "\\"; };
  workdir->clear();
  program->clear();
  std::string name = key("NAME");
  if (name == "YYYY") return PMERR_NONAME;
  if (std::string p = key("PROGRAM"); p != "YYYY") *program = p;
  if (std::string w = key("WORKPATH"); w != "YYYY" && DAE_TestWritable(ctx, slash(w))) *workdir = slash(w);
  if (workdir->empty() || program->empty()) {
    std::string path = key("PATH");
    if (path == "YYYY") return PMERR_NOPATH;
    path = slash(path);
    if (workdir->empty()) {
      if (DAE_TestWritable(ctx, path + "TEMP\\")) {
        *workdir = path + "TEMP\\";
      } else {
        char tmp[UL_PATHSIZE] = "";
        GetTempPath(sizeof tmp, tmp);
        *workdir = slash(tmp);
      }
    }
    if (program->empty()) *program = path + "PROGRAM\\" + name + ".EXE";
  }
  return 0;
}

ULERROR DAE_NewPageName(HULINFO ctx, const std::string& workdir, std::string* base) {
  std::string counter = workdir + "kovdrv.unq";
  HANDLE h = CreateFile(counter.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return ULERR_OPENFAIL;
  BYTE b[4] = {};
  DWORD got = 0;
  ULERROR rc = ReadFile(h, b, 4, &got, nullptr) ? 0 : ULERR_READ;
  long n = got == 4 ? static_cast<long>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24)) : 0;
  if (++n > 9999999 || n < 0) n = 0;
  for (int i = 0; i < 4; ++i) b[i] = static_cast<BYTE>(static_cast<DWORD>(n) >> (8 * i));
  DWORD put = 0;
  if (!rc && (SetFilePointer(h, 0, nullptr, FILE_BEGIN) != 0 || !WriteFile(h, b, 4, &put, nullptr) || put != 4))
    rc = ULERR_WRITE;
  CloseHandle(h);
  if (rc) return rc;
  char name[16];
  std::snprintf(name, sizeof name, "W%07ld", n);
  *base = workdir + name;
  return 0;
}

HWND DAE_FindManager(HULINFO) {
  HWND w = FindWindow(KOVFAXMANAGER_CLASS, nullptr);
  if (!w) return 0;
  return is_manager(w) ? w : kInvalidManager;
}

HWND DAE_WaitTask(HULINFO ctx, DWORD timeout) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND w = DAE_FindManager(ctx);
    if (is_manager(w)) return w;
    // The program runs but its window is not there yet, or not yet marked.
    if (GetTickCount() - start > timeout || pm_stopping()) break;
    Sleep(200);
  }
  UL_errdebuglong(ctx, "WaitTask failed timeout=", static_cast<LONG>(timeout));
  return 0;
}

ULERROR DAE_starttask(HULINFO ctx, HWND* out) {
  *out = 0;
  if (FindWindow(KOVFAXMANAGER_CLASS, nullptr)) return 0;
  // The manager may go on after the monitor has ended (it is closed then
  // only when the settings ask): it keeps none of the monitor's streams.
  char word[UL_PATHSIZE + 3] = "";
  UINT code = UL_commandword(word, sizeof word, g.program.c_str()) == 0 ? kovplat::start_outliving_program(word) : 2;
  if (code < 32) {
    ULERROR rc = code == 0 ? ULERR_NOMEMORY : (code == 3 || code == 11) ? PMERR_NOSTART : static_cast<ULERROR>(code);
    UL_errdebugstring(ctx, "cannot start ", g.program.c_str());
    return rc;
  }
  HWND w = DAE_WaitTask(ctx, kWaitManagerMs);
  if (!w) return ULERR_USERABORT;
  *out = w;
  return 0;
}

ULERROR DAE_stoptask(HULINFO ctx, HWND w) {
  if (g.program.empty()) return 0;
  const DWORD start = GetTickCount();
  while (w && IsWindow(w) && GetTickCount() - start <= kCloseManagerMs) {
    PostMessage(w, WM_CLOSE, 0, 0);
    Sleep(100);
  }
  return w && IsWindow(w) ? static_cast<ULERROR>(GetTickCount() - start) : 0;
}

ULERROR DAE_SendToManager(HULINFO ctx, UINT msg, WPARAM wp, LPARAM lp, const std::function<bool()>& withdrawn) {
  HWND w = DAE_FindManager(ctx);
  if (!w) {
    ULERROR rc = DAE_starttask(ctx, &w);
    if (rc) return rc;
    if (!w) w = DAE_WaitTask(ctx, kWaitManagerMs);
  }
  if (is_manager(w)) {
    const DWORD start = GetTickCount();
    while ((GetWindowLong(w, 4) & 0xFFFF) != 0 && GetTickCount() - start < kBusyMs && !pm_stopping()) {
      if (withdrawn && withdrawn()) return PMERR_BUSY;
      Sleep(100);
    }
    // Until the message goes, the document is not the manager's yet.
    if (withdrawn && withdrawn()) return PMERR_BUSY;
    if ((GetWindowLong(w, 4) & 0xFFFF) == 0) {
      SetFocus(w);
      SendMessage(w, msg, wp, lp);
      return 0;
    }
    UL_errdebug(ctx, "Manager still busy");
  }
  return PMERR_BUSY;
}

ULERROR DAE_GetSpoolFile(HULINFO ctx, std::string* name) {
  name->clear();
  WIN32_FIND_DATA fd;
  std::string dir = spool_dir(ctx);
  HANDLE f = FindFirstFile((dir + "*.SPL").c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return 0;
  *name = dir + fd.cFileName;
  FindClose(f);
  return 0;
}

ULERROR DAE_ProcessSpoolFiles(HULINFO ctx) {
  std::string spool;
  DAE_GetSpoolFile(ctx, &spool);
  while (!spool.empty() && !pm_stopping()) {
    if (withdraw_if_cancelled(ctx, spool)) {
      DAE_GetSpoolFile(ctx, &spool);
      continue;
    }
    std::string base;
    SHORT pages = 0;
    ULERROR rc = DAE_NewPageName(ctx, g.workdir, &base);
    if (!rc) rc = DAE_Convert(ctx, spool.c_str(), base.c_str(), &pages);
    if (rc == ULERR_OPENFAIL || rc == ULERR_OPENMISSING || pm_stopping()) {
      // Still being written, or the service is stopping: it stays for later.
      UL_errmsg(ctx, "DAE_ProcessSpoolFiles", rc);
      return rc;
    }
    if (!rc && pages > 0 && withdraw_if_cancelled(ctx, spool)) {
      // Cancelled while it was converted.
      delete_pages(base, pages);
      DAE_GetSpoolFile(ctx, &spool);
      continue;
    }
    if (!rc && pages > 0) {
      ATOM atom = GlobalAddAtom(base.c_str());
      if (!atom) {
        rc = ULERR_NOMEMORY;
        delete_pages(base, pages);
      } else {
        // A job cancelled while the manager is busy or starts goes before
        // the message that hands it over.
        bool cancelled = false;
        ULERROR sent = DAE_SendToManager(ctx, ORM_SPOOLDOC, static_cast<WPARAM>(pages), atom,
                                         [&] { return cancelled = withdraw_if_cancelled(ctx, spool); });
        GlobalDeleteAtom(atom);
        if (cancelled) {
          delete_pages(base, pages);
          DAE_GetSpoolFile(ctx, &spool);
          continue;
        }
        if (sent) {
          UL_errmsg(ctx, "DAE_ProcessSpoolFiles", sent);
          delete_pages(base, pages);
          write_wait_note(ctx, waits_because(sent));
          return sent;
        }
      }
    }
    if (rc && rc != ULERR_USERABORT) {
      UL_errmsg(ctx, "DAE_ProcessSpoolFiles ErrProc", rc);
      forget_late_requests(spool);
      set_aside(ctx, spool);
      DeleteFile(job_of(spool).c_str());
    } else {
      if (rc) UL_errmsg(ctx, "DAE_ProcessSpoolFiles ErrProc", rc);
      forget_late_requests(spool);
      drop_spool(spool);
    }
    DAE_GetSpoolFile(ctx, &spool);
  }
  if (spool.empty()) settle_wait_note(ctx);
  return 0;
}

namespace {
// The documents that wait for a manager and whose jobs were cancelled go.
void withdraw_cancelled_spool(HULINFO ctx) {
  std::vector<std::string> spools;
  WIN32_FIND_DATA fd;
  const std::string dir = spool_dir(ctx);
  HANDLE f = FindFirstFile((dir + "*.SPL").c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return;
  do spools.push_back(dir + fd.cFileName);
  while (FindNextFile(f, &fd));
  FindClose(f);
  bool any = false;
  for (const auto& spool : spools) any = withdraw_if_cancelled(ctx, spool) || any;
  if (any) settle_wait_note(ctx);
}

void settle_wait_note(HULINFO ctx) {
  std::lock_guard<std::mutex> lock(g_note_mu);
  std::string spool;
  DAE_GetSpoolFile(ctx, &spool);
  const std::string note = wait_note_path();
  if (spool.empty() && !note.empty()) DeleteFile(note.c_str());
}
}  // namespace

ULERROR DAE_WriteSpoolFile(HULINFO ctx, const std::string& port) {
  std::string dir = spool_dir(ctx);
  char name[UL_PATHSIZE] = "";
  ULERROR rc = UL_gettempfilename(ctx, (dir + "KOVSPOOL.UNQ").c_str(), name, "S");
  if (rc) {
    UL_errmsg(ctx, "DAE_WriteSpoolFile", rc);
    return rc;
  }
  std::string leaf = name;
  leaf = leaf.substr(leaf.find_last_of("\\/") + 1);
  // Copied under a name the spooler does not take, then renamed in whole.
  std::string tmp = dir + leaf + ".TMP", dest = dir + leaf + ".SPL";
  rc = UL_copyfile(ctx, tmp.c_str(), port.c_str());
  if (!rc) {
    std::lock_guard<std::mutex> lock(g_note_mu);
    // The job's key goes with the document, so a cancel can find it.
    const std::string key = read_small(g.sysdir + PM_JOBMARK);
    if (!key.empty()) {
      HANDLE h = CreateFile(job_of(dest).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
      DWORD put = 0;
      if (h != INVALID_HANDLE_VALUE) {
        WriteFile(h, key.data(), static_cast<DWORD>(key.size()), &put, nullptr);
        CloseHandle(h);
      }
    }
    write_wait_note(ctx, "the fax print service has taken the fax and hands it to OMDESK");
    if (!MoveFileEx(tmp.c_str(), dest.c_str(), MOVEFILE_REPLACE_EXISTING)) rc = ULERR_WRITE;
  }
  if (rc) {
    DeleteFile(tmp.c_str());
    UL_errmsg(ctx, "DAE_WriteSpoolFile", rc);
  }
  return rc;
}

ULERROR DAE_WritePortToSpool(HULINFO ctx) {
  withdraw_cancelled_ports(ctx);
  for (size_t i = 0; i < g.ports.size(); ++i) {
    std::string file = g.sysdir + g.ports[i];
    if (GetFileAttributes(file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    ULONGLONG t = 0;
    if (DAE_GetFileTime(ctx, file.c_str(), 2, &t)) continue;  // the driver still writes it
    if (t == g.times[i]) continue;
    g.times[i] = t;
    ULERROR rc = DAE_WriteSpoolFile(ctx, file);
    if (rc) return rc;
    DeleteFile(file.c_str());
  }
  return 0;
}

// The status of a watched port in the print spooler: offline with severity
// error while the monitor is not watching it, cleared while it is.
ULERROR DAE_SetPortStatus(HULINFO ctx, const std::string& port, int offline) {
  PORT_INFO_3 info{offline ? PORT_STATUS_OFFLINE : 0, nullptr, offline ? PORT_STATUS_TYPE_ERROR : 0};
  std::string name = port;
  if (SetPort(nullptr, name.data(), 3, reinterpret_cast<LPBYTE>(&info))) return 0;
  ULERROR rc = static_cast<ULERROR>(GetLastError());
  UL_errdebugstring(ctx, offline ? "cannot set offline " : "cannot set ready ", port.c_str());
  return rc;
}

DWORD DAE_Spooler(void* param) {
  HULINFO ctx = static_cast<HULINFO>(reinterpret_cast<UINT_PTR>(param));
  PmState& st = pm_state();
  st.spooler_stop = 0;
  st.spooler_ready = 0;
  ULERROR rc = 0;
  HANDLE notify = INVALID_HANDLE_VALUE;
  bool waiting = false;  // a document waits for a manager that did not take it
  g.started_manager = 0;
  // A manager that cannot be started now (its modem absent, say) does not
  // stop the service: a document that comes is handed over when a manager
  // runs, and waits meanwhile saying why, as for any manager that did not
  // take a document.
  if (pm_settings().start_manager) {
    const ULERROR started = DAE_starttask(ctx, &g.started_manager);
    if (started) {
      UL_errmsg(ctx, "DAE_Spooler", started);
      UL_errdebugstring(ctx, "the service runs on without a manager: ", waits_because(started).c_str());
    }
  }
  {
    // Watched before the first pass, so a file that comes meanwhile is not missed.
    std::string dir = spool_dir(ctx);
    CreateDirectory(dir.c_str(), nullptr);
    notify = FindFirstChangeNotification(dir.c_str(), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME);
    if (notify == INVALID_HANDLE_VALUE) {
      rc = ULERR_SYSTEM;
      pm_failed_step("the spooler watching its folder " + dir + " (" + kovplat::to_host_path(dir) + ")");
    } else {
      waiting = DAE_ProcessSpoolFiles(ctx) != 0;
    }
  }
  if (!rc) {
    st.spooler_ready = 1;
    const HANDLE h[2] = {notify, g.stop_event};
    while (!st.spooler_stop.load()) {
      DWORD r = WaitForMultipleObjects(2, h, FALSE, waiting ? kPmLookForManagerMs : INFINITE);
      if (r == WAIT_OBJECT_0 + 1) break;
      if (r == WAIT_OBJECT_0) {
        FindNextChangeNotification(notify);
        waiting = DAE_ProcessSpoolFiles(ctx) != 0;
      } else if (r == WAIT_TIMEOUT) {
        // Documents wait for a manager: one that has come takes them. None
        // is started from here: the one started for them did not come up.
        withdraw_cancelled_spool(ctx);
        if (is_manager(DAE_FindManager(ctx))) waiting = DAE_ProcessSpoolFiles(ctx) != 0;
      } else {
        UL_errdebuglong(ctx, "DAE_Spooler wait=", static_cast<LONG>(r));
      }
    }
  }
  if (rc) UL_errmsg(ctx, "DAE_Spooler", rc);
  if (notify != INVALID_HANDLE_VALUE) FindCloseChangeNotification(notify);
  st.spooler_stop = 1;
  st.spooler_ready = 0;
  if (g.started_manager && IsWindow(g.started_manager) && pm_settings().stop_manager)
    PostMessage(g.started_manager, WM_CLOSE, 0, 0);
  return rc;
}

ULERROR DAE_StopThread(HULINFO ctx, HANDLE* thread, DWORD wait, std::atomic<int>& flag) {
  if (!*thread) {
    UL_errdebug(ctx, "DAE_StopThread no thread");
    return 0;
  }
  flag = 1;
  if (WaitForSingleObject(*thread, wait) != WAIT_OBJECT_0) {
    // A thread cannot be ended from outside safely: the process ends.
    UL_errdebuglong(ctx, "thread does not end, process ends after ms=", static_cast<LONG>(wait));
    std::_Exit(3);
  }
  CloseHandle(*thread);
  *thread = 0;
  return 0;
}

DWORD DAE_monitor(void* param) {
  HULINFO ctx = static_cast<HULINFO>(reinterpret_cast<UINT_PTR>(param));
  PmState& st = pm_state();
  st.monitor_stop = 0;
  st.monitor_ready = 0;
  HANDLE notify = INVALID_HANDLE_VALUE;
  ULERROR rc = DAE_GetPrinterPorts(ctx, PM_DRIVERNAME, &g.ports);
  if (rc || g.ports.empty()) {
    const char* server = std::getenv("CUPS_SERVER");
    pm_failed_step(std::string("the port monitor finding the printer queues of the fax printer (driver \"") +
                   PM_DRIVERNAME + "\"): " + (rc ? "the print system lists no printers" : "no queue uses that driver") +
                   " on the CUPS server this service sees (" +
                   (server && *server ? std::string("CUPS_SERVER=") + server : std::string("the system's, no CUPS_SERVER")) +
                   ")");
  }
  if (!rc && g.ports.empty()) rc = ULERR_SYSTEM;
  g.times.assign(g.ports.size(), 0);
  if (!rc) {
    rc = DAE_ReadFaxIni(ctx, &g.workdir, &g.program);
    if (rc) pm_failed_step("the port monitor reading C:\\WINDOWS\\FAX.ini (" + kovplat::to_host_path("C:\\WINDOWS\\FAX.ini") + ")");
  }
  if (!rc) {
    char sys[UL_PATHSIZE] = "";
    GetSystemDirectory(sys, sizeof sys);
    g.sysdir = std::string(sys) + "\\";
    g.spooler = CreateThread(nullptr, 0, DAE_Spooler, param, 0, nullptr);
    if (!g.spooler) {
      rc = ULERR_SYSTEM;
      pm_failed_step("the port monitor starting the spooler thread");
    }
  }
  if (!rc) {
    DWORD code = STILL_ACTIVE;
    while (!st.spooler_ready.load() && !st.monitor_stop.load()) {
      if (GetExitCodeThread(g.spooler, &code) && code != STILL_ACTIVE) break;
      WaitForSingleObject(g.spooler, 100);
    }
    if (GetExitCodeThread(g.spooler, &code) && code != STILL_ACTIVE) rc = code ? code : ULERR_SYSTEM;
  }
  if (!rc && !st.monitor_stop.load()) {
    notify = FindFirstChangeNotification(g.sysdir.c_str(), TRUE, FILE_NOTIFY_CHANGE_SIZE);
    if (notify == INVALID_HANDLE_VALUE) {
      rc = ULERR_SYSTEM;
      pm_failed_step("the port monitor watching the folder of the fax printer's port files " + g.sysdir + " (" +
                     kovplat::to_host_path(g.sysdir) + "), which must exist");
    }
    else DAE_WritePortToSpool(ctx);  // port files written while the service was down
  }
  if (!rc) {
    for (const auto& p : g.ports) DAE_SetPortStatus(ctx, p, 0);
    st.monitor_ready = 1;
    const HANDLE h[3] = {notify, g.stop_event, g.spooler};
    while (!st.monitor_stop.load()) {
      DWORD r = WaitForMultipleObjects(3, h, FALSE, INFINITE);
      if (r == WAIT_OBJECT_0 + 2) {  // the spooler ended by itself
        DWORD code = 0;
        GetExitCodeThread(g.spooler, &code);
        rc = code ? code : ULERR_SYSTEM;
        break;
      }
      if (r != WAIT_OBJECT_0) break;
      FindNextChangeNotification(notify);
      DAE_WritePortToSpool(ctx);
    }
  }
  if (notify != INVALID_HANDLE_VALUE) FindCloseChangeNotification(notify);
  for (const auto& p : g.ports) DAE_SetPortStatus(ctx, p, 1);
  // The spooler waits on its folder and the stop event: a monitor that fails
  // by itself wakes it with the event, as a stop of the service does.
  if (g.spooler && rc && g.stop_event) SetEvent(g.stop_event);
  if (g.spooler) DAE_StopThread(ctx, &g.spooler, rc ? 10000 : 5000, st.spooler_stop);
  st.monitor_stop = 1;
  st.monitor_ready = 0;
  if (rc) {
    UL_errmsg(ctx, "DAE_monitor", rc);
    pm_service_failed(ctx, rc);
  }
  return rc;
}

void pm_set_stop_event(HANDLE ev) { g.stop_event = ev; }

void pm_monitor_setup(const std::vector<std::string>& ports, const std::string& sysdir, const std::string& workdir,
                      const std::string& program) {
  g.ports = ports;
  g.times.assign(ports.size(), 0);
  g.sysdir = sysdir;
  g.workdir = workdir;
  g.program = program;
}
