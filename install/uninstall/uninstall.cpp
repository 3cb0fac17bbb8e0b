// The uninstaller's work (see uninstall.h).
#include "uninstall.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace inst {

namespace {

bool is_dir(const std::string& p) {
  DWORD a = GetFileAttributes(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The host path of a Windows name without links (how the system's records
// name it).
std::string canonical_host(const std::string& win) {
  std::error_code ec;
  return std::filesystem::weakly_canonical(kovplat::to_host_path(win), ec).string();
}

std::string with_title(const std::string& text, const std::string& title) {
  std::string out = text;
  size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, title);
  return out;
}

constexpr const char* kEndThem = "end OMDESK and the other programs of the suite, then run the uninstaller again";

// Walks a tree for the first file that cannot be deleted while it is open
// (a program holds it without letting it go); files in `skip` (host paths)
// are passed over.
bool first_held(const std::string& dir, const std::set<std::string>& skip, std::string* held) {
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    const std::string name = fd.cFileName;
    if (name == "." || name == "..") continue;
    const std::string full = dir + "\\" + name;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      found = first_held(full, skip, held);
    } else if (!skip.count(canonical_host(full))) {
      HANDLE f = CreateFile(full.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
      if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
      else if (GetLastError() == ERROR_SHARING_VIOLATION) found = true, *held = full;
    }
  } while (!found && FindNextFile(h, &fd));
  FindClose(h);
  return found;
}

}  // namespace

WORD UN_findinuse(UninstallState* u) {
  std::string top = u->path;
  if (!top.empty() && top.back() == '\\') top.pop_back();
  const std::string host = canonical_host(top), service = canonical_host(u->path + "PROGRAM\\KOVPMON.EXE");
  // The Windows name of a file of the tree, from its host path.
  auto windows_name = [&](const std::string& file) {
    std::string rel = file.substr(std::min(file.size(), host.size() + 1));
    for (auto& c : rel) c = c == '/' ? '\\' : c;
    return INS_pathwords(top + "\\" + rel);
  };
  std::set<std::string> services;
  for (const auto& h : kovplat::programs_holding(host)) {
    if (h.program == service) {
      services.insert(h.file);
      continue;
    }
    std::string program = h.program.substr(h.program.find_last_of('/') + 1), end = program;
    if (end.size() > 4 && upper(end.substr(end.size() - 4)) == ".EXE") end.resize(end.size() - 4);
    const std::string pid = " (process " + std::to_string(h.pid) + ")";
    u->why = windows_name(h.file) + (h.file == h.program ? " is running" + pid : " is held by " + program + pid) +
             ": end " + end + " and the other programs of the suite, then run the uninstaller again; nothing has "
             "been removed";
    INS_errdebugstring(u->ctx, "in use=", h.file.c_str());
    return UNERR_EMPTYDIR;
  }
  // What no record shows (another user's program): a file that cannot be
  // deleted while it is open.
  std::string held;
  if (first_held(top, services, &held)) {
    u->why = INS_pathwords(held) + " is in use by a running program: " + kEndThem + "; nothing has been removed";
    INS_errdebugstring(u->ctx, "in use=", held.c_str());
    return UNERR_EMPTYDIR;
  }
  return 0;
}

std::string UN_removedtext(const UninstallState* u) {
  return with_title(u->removed, u->title) + "\n\n" + u->windir + "OMUNINST.EXE and " + u->windir +
         "KOVUNINS.DLL, the uninstaller's own files, are removed at the installation's next start (kovsvc boot).";
}

WORD UN_readfaxini(UninstallState* u) {
  std::string ini = u->windir + "FAX.ini";
  if (GetFileAttributes(ini.c_str()) == INVALID_FILE_ATTRIBUTES) {
    INS_errdebug(u->ctx, "FAX.ini does not exist");
    u->lookedfor = INS_pathwords(ini);
    return UNERR_FAXINI;
  }
  auto key = [&](const char* k, std::string* out, const char* missing) {
    char buf[80] = {};
    GetPrivateProfileString("FAX", k, "YYYY", buf, sizeof buf, ini.c_str());
    if (std::strcmp(buf, "YYYY") == 0) {
      INS_errdebug(u->ctx, missing);
      u->lookedfor = std::string(k) + "= in section [FAX] of " + INS_pathwords(ini);
      return false;
    }
    *out = buf;
    return true;
  };
  if (!key("NAME", &u->name, "NAME missing in FAX.ini")) return UNERR_FAXINI;
  if (!key("PATH", &u->path, "PATH missing in FAX.ini")) return UNERR_FAXINI;
  if (!u->path.empty() && u->path.back() != '\\') u->path += '\\';
  // PATH must be an installation of the suite: never a drive's root or the
  // Windows directory, and it holds PROGRAM\ and DATA\.
  std::string p = upper(u->path), w = upper(u->windir);
  bool root = p.size() <= 3;
  if (!is_dir(u->path) || root || p == w || !is_dir(u->path + "PROGRAM") || !is_dir(u->path + "DATA")) {
    INS_errdebugstring(u->ctx, "directory missing=", u->path.c_str());
    u->lookedfor = "the installation " + INS_pathwords(u->path) + " with PROGRAM\\ and DATA\\ (PATH= in section [FAX] of " +
                   INS_pathwords(ini) + ")";
    return UNERR_FAXINI;
  }
  if (!key("TITLE", &u->title, "TITLE missing in FAX.ini")) return UNERR_FAXINI;
  std::string n = upper(u->name);
  u->edition = n == "OMTWR" ? 2 : n == "ORMENTEL" ? 1 : 0;
  return 0;
}

WORD UN_removedirectory(UninstallState* u, const std::string& dir) {
  std::string d = dir;
  if (!d.empty() && d.back() == '\\') d.pop_back();
  if (!is_dir(d)) {
    INS_errdebugstring(u->ctx, "subdirectory not exist=", d.c_str());
    return 0;
  }
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile((d + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    u->why = INS_pathwords(d) + " cannot be listed";
    return UNERR_EMPTYDIR;
  }
  WORD err = 0;
  do {
    std::string name = fd.cFileName;
    if (name == "." || name == "..") continue;
    std::string full = d + "\\" + name;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      err = UN_removedirectory(u, full);
    } else {
      SetFileAttributes(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!DeleteFile(full.c_str())) {
        const bool in_use = GetLastError() == ERROR_SHARING_VIOLATION;
        INS_errdebugstring(u->ctx, "cannot delete=", full.c_str());
        u->why = INS_pathwords(full) + (in_use ? " is in use by a running program: " + std::string(kEndThem)
                                               : " cannot be deleted");
        err = UNERR_EMPTYDIR;
      }
    }
  } while (!err && FindNextFile(h, &fd));
  FindClose(h);
  if (!err && !RemoveDirectory(d.c_str())) {
    u->why = INS_pathwords(d) + " cannot be removed";
    err = UNERR_EMPTYDIR;
  }
  return err;
}

WORD UN_removeservice(UninstallState* u) {
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  WORD err = 0;
  SC_HANDLE svc = 0;
  if (!scm) {
    err = WORD(GetLastError());
  } else if (!(svc = OpenServiceA(scm, kServiceName, SERVICE_ALL_ACCESS))) {
    err = WORD(GetLastError());
  } else {
    SERVICE_STATUS st{};
    if (!QueryServiceStatus(svc, &st)) {
      err = WORD(GetLastError());
    } else if (st.dwCurrentState != SERVICE_STOPPED) {
      if (!ControlService(svc, SERVICE_CONTROL_STOP, &st)) {
        err = WORD(GetLastError());
      } else {
        Sleep(500);
      }
    }
    // A service that is still stopping goes when it stops.
    if (!err && !DeleteService(svc)) err = WORD(GetLastError());
  }
  if (svc) CloseServiceHandle(svc);
  if (scm) CloseServiceHandle(scm);
  INS_errdebugint(u->ctx, "INS_removeservice", err);
  return err;
}

WORD UN_scheduleselfremoval(UninstallState* u) {
  std::string win = u->windir.substr(0, 79);
  if (win.empty()) return UNERR_WINDIR;
  const std::string files[2] = {win + "OMUNINST.EXE", win + "KOVUNINS.DLL"};
  if (u->winversion == 2) {
    for (const auto& f : files) {
      if (!MoveFileEx(f.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        INS_errdebugstring(u->ctx, "cannot mark for deletion=", f.c_str());
        return UNERR_WINDIR;
      }
    }
    return 0;
  }
  // WININIT.INI [Rename]: one NUL= line for each file; two lines share the
  // key, so the section is appended to, not written by key.
  std::string ini = win + "WININIT.INI";
  std::string text;
  HANDLE h = CreateFile(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (h != INVALID_HANDLE_VALUE) {
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
    CloseHandle(h);
  }
  std::string lines;
  for (const auto& f : files) lines += "NUL=" + f + "\r\n";
  std::string lower = text;
  for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  size_t sec = lower.find("[rename]");
  if (sec == std::string::npos) {
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    text += "[Rename]\r\n" + lines;
  } else {
    size_t eol = text.find('\n', sec);
    size_t at = eol == std::string::npos ? text.size() : eol + 1;
    if (eol == std::string::npos) text += "\r\n", at = text.size();
    text.insert(at, lines);
  }
  HANDLE out;
  WORD err = UL_createfile(u->ctx, ini.c_str(), 1, &out);
  if (err) return err;
  err = UL_writedata(u->ctx, out, text.data(), DWORD(text.size()));
  CloseHandle(out);
  return err;
}

WORD UN_uninstall(UninstallState* u) {
  INS_winversion(u->ctx, &u->winversion);
  WORD err = 0;
  bool open = false;
  // Answering No changes nothing: no removal is scheduled, nothing is said.
  if (u->ask(with_title(u->question, u->title))) {
    // Nothing goes while a program of the installation runs: it would be
    // left half removed.
    if ((err = UN_findinuse(u)) != 0) {
      INS_errdebugint(u->ctx, "UN_uninstall error=", err);
      return err;
    }
    INS_errdebugstring(u->ctx, "msg 1 = ", "msg1");
    INS_errdebugstring(u->ctx, "msg 2 = ", "msg2");
    INS_errdebugstring(u->ctx, "title = ", "Uninstall");
    err = u->openbox();
    if (err) INS_errdebug(u->ctx, "err=910");
    open = err == 0;
    if (!err && u->winversion == 2) UN_removeservice(u);
    if (!err) err = UN_removedirectory(u, u->path);
    if (!err) {
      DeleteFile((u->windir + "FAX.ini").c_str());
      WORD g = u->deletegroup("[DeleteGroup(" + u->title + ")]");
      if (g) INS_errdebugint(u->ctx, "cannot remove the group=", g);
      err = UN_scheduleselfremoval(u);
    }
    if (open) u->closebox();
    if (!err) u->tell(UN_removedtext(u));
  }
  if (err) INS_errdebugint(u->ctx, "UN_uninstall error=", err);
  return err;
}

}  // namespace inst
