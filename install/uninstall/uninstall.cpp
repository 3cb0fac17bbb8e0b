// The uninstaller's work (see uninstall.h).
#include "uninstall.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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

std::string with_title(const std::string& text, const std::string& title) {
  std::string out = text;
  size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, title);
  return out;
}

// Whether removing the folder `path` names could take more than an
// installation: it is no folder on a drive, or where its name leads (through
// `..`, `.` or links) is a drive's own folder or holds one, or is or holds
// the Windows directory, the installation's root or the home folder. The
// folder may itself be a link (the installation kept on another disk): the
// link stands on the drive, and the folder it leads to is what is judged.
// Returns why in words, or "" when the folder may be removed.
std::string too_wide(const std::string& path, const std::string& windir) {
  namespace fs = std::filesystem;
  const std::string no = path + " is no folder on a drive";
  if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return no;
  auto real = [](const std::string& host) {
    std::error_code ec;
    fs::path p = host.empty() ? fs::path() : fs::weakly_canonical(host, ec);
    return ec ? fs::path() : p;
  };
  // Whether `outer` is `inner` or a folder that holds it.
  auto holds = [](const fs::path& outer, const fs::path& inner) {
    const fs::path rel = inner.lexically_relative(outer);
    return !rel.empty() && *rel.begin() != "..";
  };
  std::string host = kovplat::to_host_path(path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  std::error_code ec;
  const bool linked = !host.empty() && fs::is_symlink(host, ec);
  const fs::path target = real(host), drive = real(kovplat::to_host_path(path.substr(0, 3)));
  // Where the name stands: the link's own place, or where it leads.
  const fs::path placed = linked ? real(fs::path(host).parent_path().string()) / fs::path(host).filename() : target;
  if (target.empty() || drive.empty() || placed.empty() || !holds(drive, placed)) return no;
  const std::string leads = path + (linked ? " is a link to " : " leads to ") + target.string() + ", which ";
  const std::string refuse = ": the uninstaller removes no such folder";
  if (holds(target, drive)) return leads + "holds the folder of drive " + path.substr(0, 2) + refuse;
  for (char d = 'A'; d <= 'Z'; ++d)
    if (const fs::path other = real(kovplat::to_host_path(std::string(1, d) + ":\\")); !other.empty() && holds(target, other))
      return leads + "holds the folder of drive " + std::string(1, d) + ":" + refuse;
  const char* home = std::getenv("HOME");
  const std::pair<std::string, const char*> keep[] = {{kovplat::to_host_path(windir), "the Windows folder"},
                                                      {kovplat::install_root(), "the installation root"},
                                                      {std::string(home ? home : ""), "the home folder"}};
  for (const auto& [where, what] : keep)
    if (const fs::path k = real(where); !k.empty() && holds(target, k)) return leads + "is or holds " + what + refuse;
  return "";
}

// Where the service tool kovsvc of the installation at `path` lies, by its
// real path (as a start unit names it), whether or not it is still there (a
// removal begun before may have taken it).
std::string start_tool_in(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::weakly_canonical(kovplat::to_host_path(path + "PROGRAM"), ec);
  return ec || program.empty() ? std::string() : program.string() + "/kovsvc";
}

// The root's start unit that runs `tool`, which went with the installation,
// goes too: it could only fail at every start. A unit that runs another
// kovsvc stays.
void drop_start_unit(UninstallState* u, const std::string& tool) {
  if (tool.empty()) return;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string dir = config && *config ? std::string(config) : home && *home ? std::string(home) + "/.config" : "";
  if (dir.empty()) return;
  const std::string root = kovplat::svc::absolute_root();
  std::ifstream in(dir + "/systemd/user/" + kovplat::svc::boot_unit_name(root), std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  if (in && text.str() == kovplat::svc::boot_unit_text(root, tool) && kovplat::svc::boot_unit_remove(root))
    INS_errdebugstring(u->ctx, "start unit removed, it ran=", tool.c_str());
}

constexpr const char* kEndThem = "end OMDESK and the other programs of the suite, then run the uninstaller again";

// The key of FAX.ini [FAX] that says the uninstaller has begun to remove the
// installation PATH names (its value is that PATH): a removal that stopped
// part way is recognised by it and can be run again to its end.
constexpr const char* kRemovingKey = "REMOVING";

}  // namespace

WORD UN_findinuse(UninstallState* u) {
  std::string why;
  if (!INS_findinuse(u->ctx, u->path, u->path + "PROGRAM\\KOVPMON.EXE",
                     "run the uninstaller again; nothing has been removed", &why))
    return 0;
  u->why = why;
  return UNERR_EMPTYDIR;
}

std::string UN_removedtext(const UninstallState* u) {
  return with_title(u->removed, u->title) + "\n\n" + (u->kept.empty() ? "" : u->kept + ".\n\n") + u->windir +
         "OMUNINST.EXE and " + u->windir +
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
  const std::string wide = p.size() <= 3 ? u->path + " is a drive's folder" : too_wide(u->path, u->windir);
  bool root = !wide.empty();
  // Or what is left of one whose removal the uninstaller began and could not
  // finish (FAX.ini says so, naming this very PATH): it is finished now.
  char removing[80] = {};
  GetPrivateProfileString("FAX", kRemovingKey, "", removing, sizeof removing, ini.c_str());
  std::string begun = removing;
  if (!begun.empty() && begun.back() != '\\') begun += '\\';
  u->resumed = !root && p != w && upper(begun) == p;
  if (u->resumed) {
    INS_errdebugstring(u->ctx, "removal begun before=", u->path.c_str());
  } else if (!is_dir(u->path) || root || p == w || !is_dir(u->path + "PROGRAM") || !is_dir(u->path + "DATA")) {
    INS_errdebugstring(u->ctx, "directory missing=", u->path.c_str());
    u->lookedfor = "the installation " + INS_pathwords(u->path) + " with PROGRAM\\ and DATA\\ (PATH= in section [FAX] of " +
                   INS_pathwords(ini) + ")";
    // What was found there is said when it is not the installation's absence.
    if (!wide.empty() && is_dir(u->path)) u->why = wide;
    return UNERR_FAXINI;
  }
  if (!key("TITLE", &u->title, "TITLE missing in FAX.ini")) return UNERR_FAXINI;
  std::string n = upper(u->name);
  u->edition = n == "OMTWR" ? 2 : n == "ORMENTEL" ? 1 : 0;
  return 0;
}

namespace {

// Whether a name at the top of an installation is one of the installation's
// own: the folders setup makes (the programs, settings, scripts, mailboxes
// and work folders) and those the suite makes there as it runs (a user's
// log folder is the user's number).
bool of_installation(const std::string& name) {
  const std::string n = upper(name);
  for (const char* own : {"PROGRAM", "DATA", "TEMP", "RECEIVE", "SEND", "SDK", "SPOOL", "LOGO", "KOV.BCH"})
    if (n == own) return true;
  auto digits = [&](size_t from, size_t count) {
    if (n.size() != from + count) return false;
    for (size_t i = from; i < n.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(n[i]))) return false;
    return true;
  };
  return (n.rfind("SCRIPT", 0) == 0 && digits(6, 1)) || (n.rfind("MBOX", 0) == 0 && digits(4, 3)) ||
         (!n.empty() && digits(0, n.size()));
}

}  // namespace

WORD UN_removedirectory(UninstallState* u, const std::string& dir) {
  std::string d = dir;
  if (!d.empty() && d.back() == '\\') d.pop_back();
  if (!is_dir(d)) {
    INS_errdebugstring(u->ctx, "subdirectory not exist=", d.c_str());
    return 0;
  }
  // The installation's folder itself may be a link (the walk never goes
  // into a link below it). The folder it leads to lies outside the drives
  // and may hold more than the installation: only the installation's own
  // folders go, then the link, and the folder once nothing else is in it.
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string host = kovplat::to_host_path(d);
  const fs::path led = !host.empty() && fs::is_symlink(host, ec) ? fs::canonical(host, ec) : fs::path();
  std::string kept;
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
    if (!led.empty() && !of_installation(name)) {
      kept += (kept.empty() ? "" : ", ") + name;
      continue;
    }
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link goes as the link: what it points to, in the installation or
      // outside it, is neither gone into nor touched.
      const BOOL gone = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectory(full.c_str())
                                                                        : DeleteFile(full.c_str());
      if (!gone) {
        INS_errdebugstring(u->ctx, "cannot delete link=", full.c_str());
        u->why = INS_pathwords(full) + ", a link, cannot be removed";
        err = UNERR_EMPTYDIR;
      }
    } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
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
  if (err) return err;
  if (led.empty()) {
    if (!RemoveDirectory(d.c_str())) {
      u->why = INS_pathwords(d) + " cannot be removed";
      err = UNERR_EMPTYDIR;
    }
  } else if (!fs::remove(host, ec)) {
    u->why = INS_pathwords(d) + ", a link to " + led.string() + ", cannot be removed: " + ec.message();
    err = UNERR_EMPTYDIR;
  } else if (!kept.empty()) {
    u->kept = led.string() + ", where " + dir + " led, keeps what it held besides the installation: " + kept;
  } else if (!fs::remove(led, ec) && ec) {
    u->why = INS_pathwords(d) + " led to " + led.string() + ", which cannot be removed: " + ec.message();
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
  // One that is there but cannot be read is not written over.
  if (GetFileAttributes(ini.c_str()) != INVALID_FILE_ATTRIBUTES && !INS_readwhole(ini, &text)) {
    INS_errdebugstring(u->ctx, "cannot read=", ini.c_str());
    return UNERR_WINDIR;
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
  return INS_writewhole(u->ctx, ini, text);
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
    // From here on the installation goes: FAX.ini, which goes last, keeps
    // the word until then, so that a removal that stops part way can be
    // run again and finished.
    // Without the mark (FAX.ini cannot be written: a full drive) a removal
    // that stopped part way could never be finished: nothing goes then.
    const std::string faxini = u->windir + "FAX.ini";
    if (!err && !WritePrivateProfileString("FAX", kRemovingKey, u->path.c_str(), faxini.c_str()) && !u->resumed) {
      INS_errdebug(u->ctx, "cannot mark FAX.ini");
      u->why = INS_pathwords(faxini) + " cannot be written (is its drive full?): it keeps the mark that lets a removal "
                                       "stopped part way be finished; nothing has been removed";
      err = UNERR_EMPTYDIR;
    }
    if (!err && u->winversion == 2) UN_removeservice(u);
    const std::string tool = err ? std::string() : start_tool_in(u->path);
    if (!err && (err = UN_removedirectory(u, u->path)) != 0 && u->why.find("uninstaller again") == std::string::npos)
      u->why += "; once that is mended, run the uninstaller again: it finishes the removal";
    if (!err) {
      drop_start_unit(u, tool);
      WORD g = u->deletegroup("[DeleteGroup(" + u->title + ")]");
      if (g) INS_errdebugint(u->ctx, "cannot remove the group=", g);
      err = UN_scheduleselfremoval(u);
      // FAX.ini holds the mark that lets a later run finish a removal that
      // stopped part way: it goes last, once everything else is done.
      if (!err) DeleteFile((u->windir + "FAX.ini").c_str());
    }
    if (open) u->closebox();
    if (!err) u->tell(UN_removedtext(u));
  }
  if (err) INS_errdebugint(u->ctx, "UN_uninstall error=", err);
  return err;
}

}  // namespace inst
