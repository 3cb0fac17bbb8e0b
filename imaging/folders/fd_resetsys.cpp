// KOVFD: the system reset of the temporary folders. The installation's TEMP
// folder is shared by every line, so what unfinished work still needs stays:
// the lines' hand-off files, the deferred-delete list KOVFILE.LST, and the
// job files of queue records not yet done with the documents they name
// (`JobFiles`, by which the folder also leaves a job's pages alone).
#include "fd_internal.h"

#include "kovux.h"
#include "kovvq.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

using namespace fd;

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string without_page(const std::string& name) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return name;
  bool digits = std::all_of(name.begin() + static_cast<long>(dot) + 1, name.end(),
                            [](char c) { return c >= '0' && c <= '9'; });
  return digits ? name.substr(0, dot) : name;
}

bool pending(SHORT status) {
  // Queued, transmitting, waiting for a retry, suspended, waiting for conversion.
  return std::strchr("QIXUW", static_cast<char>(status)) != nullptr && status != 0;
}

bool handoff(const std::string& name) {
  std::string u = upper(name);
  auto line_file = [&](const char* base) {
    size_t n = std::strlen(base);
    return u.size() == n + 1 && u.compare(0, n, base) == 0 && std::isdigit(static_cast<unsigned char>(u[n]));
  };
  return line_file("QUEUE") || line_file("RESULT") || u == "KOVFILE.LST";
}

}  // namespace

namespace fd {

JobFiles::JobFiles(HULINFO ctx) {
  QUEUEFIND find{};
  if (FQ_queuefindopen(ctx, &find) != 0) return;
  QUEUEREC rec{};
  SHORT found = 0;
  while (FQ_queuefindnext(ctx, &find, &rec, &found) == 0 && found) {
    if (!pending(rec.status) || !rec.jobfile[0]) continue;
    char job[UL_PATHSIZE];
    copytext(job, sizeof job, rec.jobfile);
    UL_makeabsolute(ctx, job);
    add(ctx, job);
    BATCHINFO info{};
    if (FQ_batchinforead(ctx, job, &info, 0) != 0) continue;
    for (SHORT i = 0; i < info.count && info.entries; ++i) add(ctx, info.entries[i].filename);
    FQ_batchinfoclose(ctx, &info);
  }
  FQ_queuefindclose(ctx, &find);
}

void JobFiles::add(HULINFO ctx, const char* name) {
  char full[UL_PATHSIZE];
  copytext(full, sizeof full, name);
  UL_makeabsolute(ctx, full);
  std::string u = upper(full);
  files_.insert(u);
  sets_.insert(without_page(u));
}

bool JobFiles::holds(const std::string& name) const {
  const std::string u = upper(name);
  return files_.count(u) || sets_.count(without_page(u));
}

void remove_own_copy(HULINFO ctx, const JobFiles& jobs, const char* name) {
  if (jobs.holds(name)) {
    UL_errdebugstring(ctx, "kept for a queued job: ", name);
    return;
  }
  UL_remove(name);
}

}  // namespace fd

KOV_EXPORT ULERROR FD_resetsys(LONG, HULINFO ctx) {
  UX_cleanuplocaltempfile(ctx);
  char temp[UL_PATHSIZE] = "";
  ULERROR rc = UL_getpathname(ctx, temp, ULPATH_TEMP);
  if (rc) return rc;
  const JobFiles keep(ctx);
  std::string dir = temp;
  WIN32_FIND_DATA fdata;
  HANDLE f = FindFirstFile((dir + "*.*").c_str(), &fdata);
  if (f == INVALID_HANDLE_VALUE) return 0;
  do {
    if (fdata.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name = fdata.cFileName;
    if (handoff(name) || keep.holds(dir + name)) continue;
    DeleteFile((dir + name).c_str());
  } while (FindNextFile(f, &fdata));
  FindClose(f);
  return 0;
}
