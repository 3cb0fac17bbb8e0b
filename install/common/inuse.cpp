// Whether running programs hold an installation (see ins.h).
#include "ins.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <vector>

namespace inst {

namespace {

// The host path of a Windows name without links (how the system's records
// name it).
std::string inuse_host(const std::string& win) {
  std::error_code ec;
  return std::filesystem::weakly_canonical(kovplat::to_host_path(win), ec).string();
}

// A folder where programs may hold files of the installation: its real
// host path and its Windows name in the installation.
struct Place {
  std::string host, win;
};

// Whether the host path `inner` is `outer` or lies in it.
bool within(const std::string& outer, const std::string& inner) {
  return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                            inner[outer.size()] == '/');
}

// Walks a tree for the first file that cannot be deleted while it is open
// (a program holds it without letting it go); files in `skip` (host paths)
// are passed over. A link is no part of the tree: it is not gone into, and
// what it points to is not looked at (a linked folder that is to be looked
// at is a place of its own).
bool first_held(const std::string& dir, const std::set<std::string>& skip, std::string* held) {
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    const std::string name = fd.cFileName;
    if (name == "." || name == ".." || (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::string full = dir + "\\" + name;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      found = first_held(full, skip, held);
    } else if (!skip.count(inuse_host(full))) {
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

bool INS_findinuse(HINSINFO ctx, const std::string& path, const std::string& passover, const std::string& again,
                   std::string* why, const std::vector<std::string>& written) {
  std::string top = path;
  if (!top.empty() && top.back() == '\\') top.pop_back();
  const std::string service = passover.empty() ? std::string() : inuse_host(passover);
  std::vector<Place> places = {{inuse_host(top), top}};
  // A folder written into that a link leads elsewhere is looked at too.
  for (const auto& rel : written) {
    const std::string full = top + "\\" + rel, real = inuse_host(full);
    bool known = real.empty();
    for (const auto& p : places) known = known || within(p.host, real);
    if (!known) places.push_back({real, full});
  }
  std::set<std::string> services;
  for (const auto& place : places) {
    // The Windows name of a file of the place, from its host path.
    auto windows_name = [&](const std::string& file) {
      std::string rel = file.substr(std::min(file.size(), place.host.size() + 1));
      for (auto& c : rel) c = c == '/' ? '\\' : c;
      return INS_pathwords(place.win + "\\" + rel);
    };
    for (const auto& h : kovplat::programs_holding(place.host)) {
      if (!service.empty() && h.program == service) {
        services.insert(h.file);
        continue;
      }
      std::string program = h.program.substr(h.program.find_last_of('/') + 1), end = program;
      if (end.size() > 4) {
        std::string ext = end.substr(end.size() - 4);
        for (auto& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (ext == ".EXE") end.resize(end.size() - 4);
      }
      const std::string pid = " (process " + std::to_string(h.pid) + ")";
      *why = windows_name(h.file) + (h.file == h.program ? " is running" + pid : " is held by " + program + pid) +
             ": end " + end + " and the other programs of the suite, then " + again;
      INS_errdebugstring(ctx, "in use=", h.file.c_str());
      return true;
    }
  }
  // What no record shows (another user's program): a file that cannot be
  // deleted while it is open.
  std::string held;
  for (const auto& place : places) {
    if (first_held(place.win, services, &held)) {
      *why = INS_pathwords(held) + " is in use by a running program: end OMDESK and the other programs of the suite, "
             "then " + again;
      INS_errdebugstring(ctx, "in use=", held.c_str());
      return true;
    }
  }
  return false;
}

}  // namespace inst
