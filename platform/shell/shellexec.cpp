// The program of a document: WIN.INI [extensions], else the desktop's opener
// asked through xdg-mime (only on a display). Started through WinExec, so no
// command shell ever sees the document's name.
#include "shellexec.h"

#include "../fs/fs.h"
#include "../profile/profile.h"
#include "shell_internal.h"
#include "winexec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr HINSTANCE kFound = 33;

// The host path of a document: a Windows name under the root, a Linux path
// as it is; directory (when given) goes before a relative name.
std::string document_host(const char* file, const char* directory) {
  std::string name = file ? file : "";
  if (name.empty()) return {};
  const bool absolute = name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':');
  if (!absolute && directory && *directory) {
    std::string dir = directory;
    const char sep = dir.find('/') != std::string::npos && dir[0] == '/' ? '/' : '\\';
    if (dir.back() != '/' && dir.back() != '\\') dir += sep;
    name = dir + name;
  }
  return kovplat::to_host_path(name);
}

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The extension of the document's name, lower case, without its dot.
std::string extension_of(const std::string& host) {
  const size_t slash = host.rfind('/');
  const size_t dot = host.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return lowered(host.substr(dot + 1));
}

// The program of WIN.INI [extensions] for the extension, as written there.
std::string ini_program(const std::string& ext) {
  if (ext.empty()) return {};
  char line[600] = {};
  GetProfileString("extensions", ext.c_str(), "", line, sizeof line);
  std::vector<std::string> words = kovplat::split_command(line);
  return words.empty() ? std::string() : words[0];
}

// Runs a program with its arguments and gives back what it printed (first
// line), empty when it could not run or failed.
std::string output_of(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  for (int& fd : fds) fd = kovplat::off_standard(fd);
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (pid == 0) {
    kovplat::reset_signals_for_exec();
    kovplat::set_standard_descriptors(kovplat::kNullDescriptor, fds[1], kovplat::kNullDescriptor);
    kovplat::close_other_descriptors_on_exec();
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  for (long n; (n = kovplat::read_retrying(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (!kovplat::wait_for_child(pid, &status)) return {};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  const size_t end = out.find('\n');
  if (end != std::string::npos) out.resize(end);
  return out;
}

// The desktop's opener when there is a display and xdg-mime names an
// application for the document's type; empty otherwise.
std::string desktop_program(const std::string& host) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  const std::string type = output_of({"xdg-mime", "query", "filetype", host});
  if (type.empty()) return {};
  const std::string app = output_of({"xdg-mime", "query", "default", type});
  if (app.empty()) return {};
  return "xdg-open";
}

// The program for the document: 0 with the program and the document's host
// path, else a failure code.
HINSTANCE associate(const char* file, const char* directory, std::string* program, std::string* host) {
  *host = document_host(file, directory);
  if (host->empty()) return SE_ERR_PNF;
  struct stat st {};
  if (::stat(host->c_str(), &st) != 0) {
    const size_t slash = host->rfind('/');
    struct stat dir {};
    if (slash != std::string::npos && ::stat(host->substr(0, slash).c_str(), &dir) != 0) return SE_ERR_PNF;
    return SE_ERR_FNF;
  }
  *program = ini_program(extension_of(*host));
  if (program->empty()) *program = desktop_program(*host);
  if (program->empty()) return SE_ERR_NOASSOC;
  return 0;
}

}  // namespace

KOV_EXPORT HINSTANCE FindExecutableA(LPCSTR file, LPCSTR directory, LPSTR result) {
  if (result) result[0] = 0;
  std::string program, host;
  if (HINSTANCE rc = associate(file, directory, &program, &host)) return rc;
  if (result) std::snprintf(result, MAX_PATH, "%s", program.c_str());
  return kFound;
}

KOV_EXPORT HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR directory, INT show) {
  if (verb && *verb && lowered(verb) != "open") return SE_ERR_NOASSOC;
  std::string program, host;
  if (HINSTANCE rc = associate(file, directory, &program, &host)) return rc;
  if (program == "xdg-open") {
    const std::string found = output_of({"sh", "-c", "command -v xdg-open"});
    if (found.empty()) return SE_ERR_NOASSOC;
    program = found;
  }
  // A quote would end the argument early; no document name of ours has one.
  if (host.find('"') != std::string::npos) return SE_ERR_FNF;
  UINT error = SE_ERR_FNF;
  const std::string programhost = kovplat::program_host_path(program, &error);
  if (programhost.empty()) return error;
  const std::string document = kovplat::is_platform_program(programhost) ? kovplat::to_win_path(host) : host;
  const std::string line = "\"" + programhost + "\" \"" + document + "\"";
  const UINT rc = WinExec(line.c_str(), static_cast<UINT>(show));
  return rc > 32 ? kFound : rc;
}
